#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zq::backend {

// What the backend keeps of secrets: random values from libsodium, SHA-256 of tokens and codes,
// Argon2id for passwords. Nothing here logs or keeps what it is given.

bool initSodium();

QByteArray randomBytes(int count);
// 32 random bytes as base64url: access and refresh tokens, provider codes.
QString randomToken();
// A code of `digits` decimal digits, uniformly drawn.
QString randomDigits(int digits);
// Upper-case letters and digits without look-alikes, for invite codes.
QString randomInviteCode(int length);
// A version-4 UUID in lower case: user identifiers.
QString randomUuid();

QByteArray sha256(const QByteArray &data);
// The stored form of a token or code: SHA-256 in lower-case hex.
QString tokenHash(const QString &token);
// base64url(SHA-256(text)) without padding, as PKCE's S256 method defines it.
QString pkceChallenge(const QString &verifier);

// Argon2id cost: `Standard` for real use; `Test` keeps the same algorithm and format at the
// smallest cost so test accounts are made in milliseconds.
enum class HashCost { standard, test };
// crypto_pwhash_str; empty on failure (out of memory).
QString hashPassword(const QString &password, HashCost cost);
bool verifyPassword(const QString &stored, const QString &password);

// Compares two texts in time that does not depend on where they differ.
bool sameSecret(const QString &a, const QString &b);

} // namespace zq::backend
