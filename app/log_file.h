#pragma once

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>

namespace zq {

// The app's log file: each Qt message becomes one line, local ISO 8601 time, a blank, the text,
// its line breaks folded into blanks. Messages still reach the handler that was there before.
// What is logged never carries a token, key, code or password; the callers see to that.
class LogFile {
public:
    // A file larger than this moves aside when the log opens.
    static constexpr qint64 kRotateBytes = 512 * 1024;

    explicit LogFile(QString path);
    // Gives Qt's messages back to the handler that was there before.
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Moves a file over kRotateBytes to the same name with ".1" appended (replacing an older one),
    // opens the log for appending (making its folder when missing) and routes Qt's messages to it.
    // False when the file cannot be moved aside or opened; the messages then stay where they went.
    bool install();
    // Appends one entry stamped with the time now.
    void write(const QString &text);

    const QString &path() const { return _path; }

    // One entry as it is written, without its line end.
    static QString line(const QDateTime &at, const QString &text);

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QString _path;
    QFile _file;
    QMutex _mutex; // the picture normaliser logs from its own thread
    bool _installed = false;
};

} // namespace zq
