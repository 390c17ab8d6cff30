/*
 * Turns a captured exception into text for the user by rethrowing it and letting the handler for
 * its type choose the words.
 */
#include "app/encryption/views/friendly_crypto_error.h"

#include "zq_api/failure.h"
#include "zq_crypto/crypto_error.h"

#include <QObject>

namespace zq {

QString friendlyCryptoError(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZqFailure &relay) {
        return relay.message();
    } catch (const CryptoFailure &crypto) {
        // This matches the wording of the message itself, so the plain sentence depends on that
        // phrase staying in it.
        if (crypto.message().contains(QStringLiteral("does not match")))
            return QObject::tr("That recovery key doesn’t match. Check it and try again.");
        return crypto.message();
    } catch (const CryptoFormatError &typed) {
        return typed.message();
    } catch (...) {
    }
    return QObject::tr("Something went wrong. Please try again.");
}

} // namespace zq
