#pragma once

#include "zq_core/ordered_json.h"
#include "zq_crypto/account_keys.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <vector>

namespace zq {

// What binds an envelope to one message: it opens only under the same three identifiers (in any
// letter case).
struct MessageContext {
    QString messageId;
    QString senderId;
    QString targetId; // recipient (direct moment, reminder) or circle (circle moment)

    // Context tag, then "|" and each identifier upper-cased, as UTF-8.
    QByteArray bytes() const;
};

// One reader's copy of the content key.
struct KeyEntry {
    QString kid; // the reader's kid
    QString epk; // one-off X25519 public key
    QString n;   // nonce of the wrapped key
    QString c;   // the wrapped content key: ciphertext and tag
};

// The sealed form of one payload, as it stands on the relay. All byte strings are held as the
// base64url texts they travel as, because the signature covers those texts.
struct Envelope {
    QString from; // kid of the signer
    QString n;    // body nonce
    QString body; // payload sealed under the content key: ciphertext and tag
    std::vector<KeyEntry> keys; // one per distinct reader kid, by kid
    QString sig;  // Ed25519 signature of signedBytes()

    // {"v":1,"from","n","body","keys":[{"kid","epk","n","c"}…],"sig"}
    OrderedJson toJson() const;
    QJsonObject toJsonObject() const;
    // Reads the fields (not "v"); a field missing or of the wrong kind is a CryptoDataError.
    static Envelope fromJson(const QJsonObject &json);

    // The context bytes, then "|1|from|n|body|" and the entries as kid:epk:n:c joined by ",".
    QByteArray signedBytes(const MessageContext &context) const { return signedBytes(context.bytes()); }
    QByteArray signedBytes(const QByteArray &contextBytes) const;
};

// Seals a payload for the readers (the sender's own keys among them when the sender is to read it
// again). Throws std::invalid_argument "no readers" for an empty list, and CryptoFailure
// "bad public key" for a reader whose encryption key is a low-order point.
Envelope seal(const OrderedJson &payload, const MessageContext &context, const AccountKeys &sender,
              const QList<PublicKeys> &readers, const RandomSource &random = secureRandom());
Envelope seal(const QJsonObject &payload, const MessageContext &context, const AccountKeys &sender,
              const QList<PublicKeys> &readers, const RandomSource &random = secureRandom());

// Opens an envelope with the reader's own keys, checking that the signer's keys signed it. Raises
// CryptoFailure ("unknown envelope version", "signed by different keys", "bad signature",
// "not addressed to these keys", "wrapped key was changed", "short body", "body was changed"), or
// CryptoDataError for malformed fields; callers treat all of them alike.
QJsonObject open(const MessageContext &context, const QJsonObject &envelope, const AccountKeys &reader,
                 const PublicKeys &signer);

// The envelope's "from" (the signer's kid), to look the signer's keys up before open(); a
// CryptoDataError when it is not a text.
QString envelopeSigner(const QJsonObject &envelope);

} // namespace zq
