#pragma once

#include <QString>

namespace zq {

// Launch at login on Linux: an XDG autostart entry for the program.
class LoginItem {
public:
    // `autostartDir` is usually $XDG_CONFIG_HOME/autostart; `executable` the program's absolute path.
    LoginItem(QString autostartDir, QString executable);
    static LoginItem forCurrentUser();

    // Creates or removes the entry; true when the entry is now as asked.
    bool set(bool enabled) const;
    bool isSet() const;
    QString entryPath() const;

    // The Exec value for a program path: quoted and escaped as desktop entries require.
    static QString execLine(const QString &executable);

private:
    QString _dir;
    QString _executable;
};

} // namespace zq
