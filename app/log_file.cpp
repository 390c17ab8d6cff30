#include "app/log_file.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

#include <atomic>

namespace zq {

namespace {
// The installed log and the handler it replaced; one log at a time.
std::atomic<LogFile *> g_active = nullptr;
QtMessageHandler g_previous = nullptr;
} // namespace

LogFile::LogFile(QString path) : _path(std::move(path)), _file(_path) {}

LogFile::~LogFile()
{
    if (_installed && g_active.load() == this) {
        qInstallMessageHandler(g_previous);
        g_active = nullptr;
        g_previous = nullptr;
    }
}

bool LogFile::install()
{
    if (_installed)
        return true;
    const QFileInfo info(_path);
    if (!info.dir().exists() && !QDir().mkpath(info.absolutePath()))
        return false;
    if (info.isFile() && info.size() > kRotateBytes) {
        const QString older = _path + QStringLiteral(".1");
        if (QFileInfo::exists(older) && !QFile::remove(older))
            return false;
        // A log that cannot move aside would grow without end: no log rather than that.
        if (!QFile::rename(_path, older))
            return false;
    }
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    _installed = true;
    g_active = this;
    // A newer log takes the place of an older one rather than passing messages through itself.
    const QtMessageHandler previous = qInstallMessageHandler(&LogFile::handle);
    if (previous != &LogFile::handle)
        g_previous = previous;
    return true;
}

void LogFile::write(const QString &text)
{
    const QByteArray bytes = (line(QDateTime::currentDateTime(), text) + QLatin1Char('\n')).toUtf8();
    const QMutexLocker lock(&_mutex);
    if (!_file.isOpen())
        return;
    _file.write(bytes);
    _file.flush();
}

QString LogFile::line(const QDateTime &at, const QString &text)
{
    // Every kind of line break, so no entry spills onto a second line in any viewer.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\v\\f\\x{85}\\x{2028}\\x{2029}]+"));
    QString folded = text;
    folded.replace(breaks, QStringLiteral(" "));
    // Local time to the millisecond, without a zone suffix.
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char(' ') + folded;
}

void LogFile::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (LogFile *log = g_active.load())
        log->write(message);
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace zq
