#pragma once

#include "zq_core/ordered_json.h"
#include "zq_crypto/account_keys.h"

#include <QJsonObject>
#include <QString>

namespace zq {

// The 10-character normal form of a typed link code (case, blanks and hyphens do not matter, O reads
// as 0, I and L as 1); CryptoFormatError "The code has 10 letters and numbers." otherwise.
QString normalizeLinkCode(const QString &typed);

// What the relay files a link under: the first 18 bytes of SHA-256 over the link label and the
// normalised code, base64url (24 characters). Never the code itself.
QString linkLookup(const QString &code);

// The new device's side of one link attempt: a temporary X25519 key pair and the code it shows.
class LinkRequest {
public:
    static LinkRequest create(const RandomSource &random = secureRandom());

    const QString &code() const { return _code; } // shown form "XXXX-XXXX-XX"
    const QByteArray &publicKey() const { return _keyPair.publicKey; }
    QString publicKeyText() const; // base64url, 43 characters
    QString lookup() const;

    // Opens the approving device's payload {"epk","n","c"}. Any payload that was not sealed for
    // this code and key, or that is malformed, raises CryptoFailure
    // "The link did not match. Try again with a new code."; keys inside that do not parse raise
    // "unknown key format" or "bad key length". Only CryptoFailure leaves here.
    AccountKeys receive(const QJsonObject &payload) const;

private:
    LinkRequest(X25519KeyPair keyPair, QString code);

    X25519KeyPair _keyPair;
    QString _code;
};

// On the approving device: seals the account keys for the new device's temporary key (base64url)
// under the code as typed. CryptoFailure "bad link key" when the key is not a usable 32-byte
// X25519 key; CryptoFormatError when the code does not normalise.
OrderedJson sendLink(const AccountKeys &keys, const QString &code, const QString &tempPub,
                     const RandomSource &random = secureRandom());

} // namespace zq
