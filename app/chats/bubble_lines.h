#pragma once

#include "zq_api/moment.h"
#include "zq_core/catalogue.h"

#include <QDate>
#include <QString>

namespace zq {

// What one bubble of the conversation says, worked out from the moment alone.
struct BubbleLines {
    bool own = false;      // sent by the user: at the right edge
    bool partner = false;  // sent in the partner tone
    QString spark;         // "✧ " and the spark's title; empty without a spark
    QString text;          // the moment's own text, cut to 120 user-perceived characters
    QString time;          // the send time, and " · Sent ✓" on own bubbles

    static BubbleLines of(const Moment &moment, const QString &myId, const Catalogue &catalogue, const QDate &today);
};

} // namespace zq
