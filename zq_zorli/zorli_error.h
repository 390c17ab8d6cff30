#pragma once

#include <QString>

#include <exception>

namespace zq {

// The assistant's failure that the user reads: `message` is shown word for word as a note line.
class ZorliError : public std::exception {
public:
    explicit ZorliError(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}
    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

} // namespace zq
