/*
 * Sets up the error classes and renders their text once, at construction, so that what() can
 * simply return a pointer into the stored bytes.
 */
#include "zq_crypto/crypto_error.h"

namespace zq {

CryptoError::CryptoError(QString message) : _message(std::move(message))
{
    // Inside this constructor the virtual call reaches CryptoError::toString, so _what first holds
    // the bare message.
    render();
}

void CryptoError::render()
{
    _what = toString().toUtf8();
}

CryptoFailure::CryptoFailure(QString message) : CryptoError(std::move(message))
{
    render(); // the base constructor could not see the override yet
}

QString CryptoFailure::toString() const
{
    return QStringLiteral("CryptoFailure: ") + _message;
}

CryptoFormatError::CryptoFormatError(QString message) : CryptoError(std::move(message)) {}

CryptoDataError::CryptoDataError(QString message) : CryptoError(std::move(message)) {}

} // namespace zq
