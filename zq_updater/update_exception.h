#pragma once

#include <QString>

#include <stdexcept>

namespace zq {

// A failure of the updater with a finished sentence for the user, shown after a fixed prefix.
class UpdateException : public std::runtime_error {
public:
    explicit UpdateException(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message)
    {
    }
    const QString &message() const { return _message; }

private:
    QString _message;
};

} // namespace zq
