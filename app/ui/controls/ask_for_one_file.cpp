#include "app/ui/controls/ask_for_one_file.h"

#include "zq_api/deferred.h"

#include <QFileDialog>

namespace zq {

QCoro::Task<std::optional<QString>> askForOneFile(QWidget *context, QString title, QString nameFilter)
{
    auto *dialog = new QFileDialog(context, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter);
    // The answer is resumed through the application, not the dialog: a dialog that deletes itself
    // on close takes the events still addressed to it along, and a wait on them never ends.
    const Deferred<std::optional<QString>> answer;
    QObject::connect(dialog, &QFileDialog::fileSelected, [answer](const QString &file) { answer.resolve(file); });
    QObject::connect(dialog, &QDialog::finished, [answer] { answer.resolve(std::nullopt); });
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer.resolve(std::nullopt); });
    dialog->open();
    const std::optional<QString> chosen = co_await answer;
    co_return chosen;
}

} // namespace zq
