#include "host/login_item.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace zq {

LoginItem::LoginItem(QString autostartDir, QString executable) : _dir(std::move(autostartDir)), _executable(std::move(executable)) {}

LoginItem LoginItem::forCurrentUser()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return LoginItem(config + QStringLiteral("/autostart"), QCoreApplication::applicationFilePath());
}

QString LoginItem::entryPath() const { return _dir + QStringLiteral("/vimbozorli.desktop"); }

QString LoginItem::execLine(const QString &executable)
{
    // Inside the quotes, ", `, $ and \ take a backslash; then the whole value is a desktop-entry
    // string, where every backslash is doubled once more.
    QString quoted;
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    // A literal percent sign would read as a field code.
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool LoginItem::set(bool enabled) const
{
    if (!enabled) {
        if (!QFileInfo::exists(entryPath()))
            return true;
        return QFile::remove(entryPath());
    }
    // A line break would end the Exec line and start a key of its own.
    if (_executable.contains(QLatin1Char('\n')) || _executable.contains(QLatin1Char('\r')))
        return false;
    if (!QDir().mkpath(_dir))
        return false;
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Vimbo Zorli\n"
                                         "Comment=Moments with your friends, on your desktop\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execLine(_executable));
    file.write(entry.toUtf8());
    return file.commit();
}

bool LoginItem::isSet() const { return QFileInfo::exists(entryPath()); }

} // namespace zq
