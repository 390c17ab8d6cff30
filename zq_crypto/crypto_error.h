#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace zq {

// Every error of the encryption building blocks; message() is the bare text.
class CryptoError : public std::exception {
public:
    const QString &message() const { return _message; }
    // The rendered text, for logs.
    virtual QString toString() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

protected:
    explicit CryptoError(QString message);
    void render();

    QString _message;
    QByteArray _what;
};

// A check of the cryptography failed: a wrong key, a changed or foreign text, unknown settings.
// Renders as "CryptoFailure: " followed by the message.
class CryptoFailure : public CryptoError {
public:
    explicit CryptoFailure(QString message);
    QString toString() const override;
};

// What the user typed does not normalise (a recovery key or a link code). The message is finished
// text for the user.
class CryptoFormatError : public CryptoError {
public:
    explicit CryptoFormatError(QString message);
};

// Stored or received data is malformed: a field missing or of the wrong kind, text that is not
// base64url, malformed UTF-8 or JSON, a byte string of an impossible length.
class CryptoDataError : public CryptoError {
public:
    explicit CryptoDataError(QString message);
};

} // namespace zq
