/*
 * Collects the text of messages from categories starting with "zq." by putting a Qt message
 * handler in place for the object's lifetime. The handler is a static function, so it reaches the
 * capture through one global pointer, which means one capture at a time. Other messages go on to
 * the handler that was there before.
 */
#include "zq_testing/log_capture.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>

namespace zq::testing {

namespace {
// Streaming threads log too, so the handler finds the capture through an atomic.
std::atomic<LogCapture *> g_capture = nullptr;
} // namespace

LogCapture::LogCapture()
{
    // Set before the handler goes in, as _handle drops a message when it finds no capture.
    g_capture = this;
    _previous = qInstallMessageHandler(&LogCapture::_handle);
    QLoggingCategory::setFilterRules(QStringLiteral("zq.*=true"));
}

LogCapture::~LogCapture()
{
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(_previous);
    g_capture = nullptr;
}

void LogCapture::_handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    LogCapture *capture = g_capture.load();
    if (!capture)
        return;
    // Qt's own messages still reach the test's output.
    if (!context.category || !QByteArray(context.category).startsWith("zq.")) {
        if (capture->_previous)
            capture->_previous(type, context, text);
        return;
    }
    const QMutexLocker lock(&capture->_mutex);
    capture->_lines.append(text);
}

QStringList LogCapture::lines() const
{
    const QMutexLocker lock(&_mutex);
    return _lines;
}

bool LogCapture::contains(const QString &text) const
{
    // Searches a copy, so the lock is taken once, inside lines(); the mutex is not recursive.
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString &line) { return line.contains(text); });
}

} // namespace zq::testing
