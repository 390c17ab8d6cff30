/*
 * Encrypts a payload once, wraps its content key separately for each reader and signs the whole;
 * open reverses this. seal encrypts the body under a random key, calls wrapFor per distinct
 * reader, sorts the entries and signs signedBytes. open checks version, signer and signature
 * first, then finds its own entry, unwraps the content key and decrypts the body. The
 * MessageContext bytes go into the wrap key, the body encryption and the signature, so both sides
 * must use the same ids.
 */
#include "zq_crypto/envelope.h"

#include "zq_core/encoding.h"
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/json_fields_p.h"
#include "zq_crypto/labels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace zq {

using namespace Qt::StringLiterals;

namespace {

QByteArrayView view(std::string_view text)
{
    return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
}

// Wipes a secret once it is no longer needed.
struct Wipe {
    // Held by reference, so the array must be declared before its Wipe and outlive it. The
    // destructor also runs when an exception leaves the scope.
    QByteArray &bytes;
    ~Wipe() { sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size())); }
};

// Sealing and opening both call this with the one-off public key first and the reader's public key
// second. The derived key differs for another reader or another context, so a wrapped key does not
// open when moved to either.
QByteArray wrapKey(const QByteArray &sharedSecret, const QByteArray &epk, const QByteArray &readerEnc,
                   const QByteArray &contextBytes)
{
    QByteArray info = view(labels::wrap).toByteArray();
    info += contextBytes;
    return hkdfSha256(sharedSecret, epk + readerEnc, info);
}

KeyEntry wrapFor(const PublicKeys &reader, const QByteArray &contentKey, const QByteArray &contextBytes,
                 const RandomSource &random)
{
    const X25519KeyPair oneOff = X25519KeyPair::generate(random);
    auto shared = x25519(oneOff.privateKey, reader.enc());
    if (!shared)
        throw CryptoFailure(u"bad public key"_s);
    Wipe wipeShared{*shared};
    QByteArray key = wrapKey(*shared, oneOff.publicKey, reader.enc(), contextBytes);
    Wipe wipeKey{key};
    const QByteArray nonce = draw(random, nonceBytes);
    return KeyEntry{reader.id(), base64UrlEncode(oneOff.publicKey), base64UrlEncode(nonce),
                    base64UrlEncode(aeadSeal(key, nonce, contentKey))};
}

} // namespace

QByteArray MessageContext::bytes() const
{
    QByteArray out = view(labels::contextTag).toByteArray();
    // Ids are upper-cased so that their letter case does not matter. With ids a1, b2 and c3 the
    // tag is followed by |A1|B2|C3.
    for (const QString *id : {&messageId, &senderId, &targetId}) {
        out += '|';
        out += id->toUpper().toUtf8();
    }
    return out;
}

OrderedJson Envelope::toJson() const
{
    OrderedJson entries = OrderedJson::array();
    for (const KeyEntry &entry : keys)
        entries.append(OrderedJson::object({{u"kid"_s, entry.kid}, {u"epk"_s, entry.epk}, {u"n"_s, entry.n}, {u"c"_s, entry.c}}));
    return OrderedJson::object({{u"v"_s, 1}, {u"from"_s, from}, {u"n"_s, n}, {u"body"_s, body}, {u"keys"_s, entries}, {u"sig"_s, sig}});
}

QJsonObject Envelope::toJsonObject() const
{
    return QJsonDocument::fromJson(toJson().toJson()).object();
}

// The version is not looked at here; open checks it before calling this.
Envelope Envelope::fromJson(const QJsonObject &json)
{
    Envelope envelope;
    envelope.from = detail::textField(json, "from"_L1);
    envelope.n = detail::textField(json, "n"_L1);
    envelope.body = detail::textField(json, "body"_L1);
    envelope.sig = detail::textField(json, "sig"_L1);
    const QJsonValue keys = json.value("keys"_L1);
    if (!keys.isArray())
        throw CryptoDataError(u"\"keys\" is missing or not a list"_s);
    const QJsonArray list = keys.toArray();
    envelope.keys.reserve(static_cast<size_t>(list.size()));
    for (const QJsonValue &item : list) {
        if (!item.isObject())
            throw CryptoDataError(u"a key entry is not an object"_s);
        const QJsonObject entry = item.toObject();
        envelope.keys.push_back(KeyEntry{detail::textField(entry, "kid"_L1), detail::textField(entry, "epk"_L1),
                                         detail::textField(entry, "n"_L1), detail::textField(entry, "c"_L1)});
    }
    return envelope;
}

// Two entries give context|1|from|n|body|kid:epk:n:c,kid:epk:n:c. The order of entries counts, so
// the list must be in its final order before signing and keep its received order when verifying.
QByteArray Envelope::signedBytes(const QByteArray &contextBytes) const
{
    // The texts exactly as carried: base64url is ASCII, anything else is carried as UTF-8.
    QByteArray out = contextBytes;
    out += "|1|";
    out += from.toUtf8();
    out += '|';
    out += n.toUtf8();
    out += '|';
    out += body.toUtf8();
    out += '|';
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i)
            out += ',';
        const KeyEntry &entry = keys[i];
        out += entry.kid.toUtf8();
        out += ':';
        out += entry.epk.toUtf8();
        out += ':';
        out += entry.n.toUtf8();
        out += ':';
        out += entry.c.toUtf8();
    }
    return out;
}

Envelope seal(const OrderedJson &payload, const MessageContext &context, const AccountKeys &sender,
              const QList<PublicKeys> &readers, const RandomSource &random)
{
    if (readers.isEmpty())
        throw std::invalid_argument("no readers");
    const QByteArray contextBytes = context.bytes();
    QByteArray contentKey = draw(random, keyBytes);
    Wipe wipeContent{contentKey};
    const QByteArray nonce = draw(random, nonceBytes);

    Envelope envelope;
    envelope.from = sender.publicKeys().id();
    envelope.n = base64UrlEncode(nonce);
    envelope.body = base64UrlEncode(aeadSeal(contentKey, nonce, payload.toJson(), contextBytes));

    QSet<QString> seen;
    for (const PublicKeys &reader : readers) {
        // A repeated reader gets one entry: readers A, B, A give two wraps.
        if (seen.contains(reader.id()))
            continue;
        seen.insert(reader.id());
        envelope.keys.push_back(wrapFor(reader, contentKey, contextBytes, random));
    }
    // Must come before signing, since the signature covers the entry order. The result no longer
    // shows in which order the readers were passed.
    std::sort(envelope.keys.begin(), envelope.keys.end(),
              [](const KeyEntry &a, const KeyEntry &b) { return a.kid < b.kid; });
    envelope.sig = base64UrlEncode(sender.sign(envelope.signedBytes(contextBytes)));
    return envelope;
}

Envelope seal(const QJsonObject &payload, const MessageContext &context, const AccountKeys &sender,
              const QList<PublicKeys> &readers, const RandomSource &random)
{
    return seal(OrderedJson(QJsonValue(payload)), context, sender, readers, random);
}

QJsonObject open(const MessageContext &context, const QJsonObject &json, const AccountKeys &reader,
                 const PublicKeys &signer)
{
    if (!detail::isVersionOne(json.value("v"_L1)))
        throw CryptoFailure(u"unknown envelope version"_s);
    const QJsonValue from = json.value("from"_L1);
    // Compared early so that another signer is reported as such and not as a bad signature. At
    // this point from is only a claim; the check against signer.sig() follows.
    if (!from.isString() || from.toString() != signer.id())
        throw CryptoFailure(u"signed by different keys"_s);

    const Envelope envelope = Envelope::fromJson(json);
    const QByteArray contextBytes = context.bytes();
    const QByteArray signature = detail::decodeText(envelope.sig, "sig"_L1);
    // Verified over the texts as received, before any key entry is decoded or decrypted. A change
    // to any entry, even one for another reader, fails here.
    if (!ed25519Verify(signer.sig(), envelope.signedBytes(contextBytes), signature))
        throw CryptoFailure(u"bad signature"_s);

    const QString ownKid = reader.publicKeys().id();
    const auto entry = std::find_if(envelope.keys.begin(), envelope.keys.end(),
                                    [&](const KeyEntry &e) { return e.kid == ownKid; });
    if (entry == envelope.keys.end())
        throw CryptoFailure(u"not addressed to these keys"_s);

    const QByteArray epk = detail::decodeText(entry->epk, "epk"_L1);
    const QByteArray entryNonce = detail::decodeText(entry->n, "n"_L1);
    const QByteArray wrapped = detail::decodeText(entry->c, "c"_L1);
    // The signature says nothing about the decoded lengths, so each is checked before the bytes
    // reach the cryptographic calls.
    if (epk.size() != keyBytes)
        throw CryptoDataError(u"\"epk\" is not 32 bytes"_s);
    if (entryNonce.size() != nonceBytes)
        throw CryptoDataError(u"a key entry's \"n\" is not 24 bytes"_s);
    if (wrapped.size() < tagBytes)
        throw CryptoDataError(u"\"c\" is shorter than a tag"_s);
    // The encryption seed itself serves as the X25519 private key, and epk is the public half of
    // the one-off pair made in wrapFor.
    auto shared = x25519(reader.encSeed(), epk);
    if (!shared) // a low-order one-off key: the wrap key would be public
        throw CryptoFailure(u"wrapped key was changed"_s);
    Wipe wipeShared{*shared};
    QByteArray key = wrapKey(*shared, epk, reader.publicKeys().enc(), contextBytes);
    Wipe wipeKey{key};
    auto contentKey = aeadOpen(key, entryNonce, wrapped);
    // A value of another length cannot be a content key, because seal draws exactly keyBytes bytes
    // for it.
    if (!contentKey || contentKey->size() != keyBytes)
        throw CryptoFailure(u"wrapped key was changed"_s);
    Wipe wipeContent{*contentKey};

    const QByteArray body = detail::decodeText(envelope.body, "body"_L1);
    if (body.size() < tagBytes)
        throw CryptoFailure(u"short body"_s);
    const QByteArray nonce = detail::decodeText(envelope.n, "n"_L1);
    if (nonce.size() != nonceBytes)
        throw CryptoDataError(u"\"n\" is not 24 bytes"_s);
    const auto plaintext = aeadOpen(*contentKey, nonce, body, contextBytes);
    if (!plaintext)
        throw CryptoFailure(u"body was changed"_s);
    return detail::parseObject(*plaintext, "the payload"_L1);
}

QString envelopeSigner(const QJsonObject &envelope)
{
    // Returns the signer id as carried, with no signature check; open is what verifies it against
    // given keys.
    return detail::textField(envelope, "from"_L1);
}

} // namespace zq
