#pragma once

#include "zq_crypto/primitives.h"

#include <memory>

// A predictable stream for fixed vectors: byte k is (seed*101 + k*13 + 5) mod 256. vectors.py
// computes the expected texts from the same stream.
inline zq::RandomSource fixedRandom(int seed)
{
    auto next = std::make_shared<qsizetype>(0);
    return [seed, next](qsizetype count) {
        QByteArray out(count, Qt::Uninitialized);
        for (qsizetype i = 0; i < count; ++i)
            out[i] = static_cast<char>((seed * 101 + (*next + i) * 13 + 5) & 0xFF);
        *next += count;
        return out;
    };
}

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}
