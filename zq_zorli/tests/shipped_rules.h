/*
 * Reads the rules JSON from the source tree, so the tests check the shipped file itself. An
 * unreadable file gives an empty text, which the parser refuses by throwing.
 */
#pragma once

#include "zq_testing/test_paths.h"
#include "zq_zorli/zorli_rules.h"

#include <QDir>
#include <QFile>

namespace zq::testing {

// The rules file the app ships.
inline QString shippedRulesText()
{
    QFile file(QDir(sourceDir()).filePath(QStringLiteral("assets/shared/zorli.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

inline const ZorliRules &shippedRules()
{
    // Parsed once, on first use, and shared by the whole test program.
    static const ZorliRules rules = ZorliRules::fromJson(shippedRulesText());
    return rules;
}

} // namespace zq::testing
