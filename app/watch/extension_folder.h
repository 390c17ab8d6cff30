#pragma once

#include <QCoroTask>
#include <QString>

namespace zq {

// Where the browser extension shipped with the app is exported: from the app's own extension
// folder into a folder the user can find and load into a browser.
struct ExtensionFolder {
    static QString folderName() { return QStringLiteral("Vimbo Zorli Extension"); }

    // The shipped extension, every file below it copied as it is.
    QString source;
    // The user's Downloads folder; empty when the system reports none.
    QString downloads;
    // The app's documents folder, used when there is no Downloads folder.
    QString documents;

    // The shipped extension among the app's assets, and the system's Downloads and Documents.
    static ExtensionFolder system();

    // The folder the export goes to: "Vimbo Zorli Extension" in Downloads, else in Documents.
    QString target() const;
};

// Copies every file of the shipped extension into `places.target()` (made when missing, its other
// files left alone), each one written whole through a temporary file, so a failed export leaves no
// half-written file behind. Gives the folder's path; a failure raises ZqFailure with a message for
// the user and, when the shipped files cannot be read, before anything is written.
QCoro::Task<QString> saveExtensionFolder(ExtensionFolder places = ExtensionFolder::system());

} // namespace zq
