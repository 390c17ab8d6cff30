#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace zq {

// The Couch's words that are worked out rather than fixed.
class CouchText {
public:
    CouchText() = delete;

    // A time on the Couch's clocks: "5:07" under an hour, "1:02:03" from an hour on. Milliseconds
    // are cut to whole seconds; a negative time reads as 0:00.
    static QString clock(qint64 milliseconds);

    // Where a count-down starts, in milliseconds, from the start field: one to three whole numbers
    // (each may carry a sign) joined by colons, folded from the left as value × 60 + part, so
    // "1:30", "90" and "0:90" all mean 90 s. None for anything else, and for a number too large
    // to hold rather than a wrapped one.
    static std::optional<qint64> startPosition(const QString &field);

    // The title of a picked file: its name without a final extension of two to four letters or
    // digits, each run of dots and underscores one blank, trimmed; "A film" when nothing is left.
    static QString fileTitle(const QString &path);
};

} // namespace zq
