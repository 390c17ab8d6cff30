/*
 * Turns one moment into the texts and flags that a chat bubble shows, keeping no state between
 * calls.
 */
#include "app/chats/bubble_lines.h"

#include "app/chats/chat_text.h"

namespace zq {

BubbleLines BubbleLines::of(const Moment &moment, const QString &myId, const Catalogue &catalogue, const QDate &today)
{
    BubbleLines lines;
    // Ids match regardless of case. An empty own id matches nobody, not even a moment with an
    // empty sender.
    lines.own = !myId.isEmpty() && moment.sender().toUpper() == myId.toUpper();
    lines.partner = moment.tone() == QLatin1String("partner");
    if (const std::optional<QString> surprise = moment.surprise()) {
        const std::optional<Spark> spark = catalogue.spark(*surprise);
        // A surprise the catalogue doesn't know still gets a line, "✧ Spark".
        lines.spark = QStringLiteral("✧ ") + (spark ? spark->title : QStringLiteral("Spark"));
    }
    lines.text = ChatText::momentText(moment.text());
    lines.time = ChatText::time(moment.at(), today);
    // A time of "9:41" becomes "9:41 · Sent ✓"; an empty one gets no leading dot.
    if (lines.own)
        lines.time = lines.time.isEmpty() ? QStringLiteral("Sent ✓") : lines.time + QStringLiteral(" · Sent ✓");
    return lines;
}

} // namespace zq
