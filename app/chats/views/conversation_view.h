#pragma once

#include "app/chats/bubble_lines.h"

#include <QAbstractScrollArea>
#include <QList>

namespace zq {

// The moments between the user and a friend as bubbles, oldest first, anchored at the bottom: the
// newest sits lowest and the list opens scrolled to it. Bubbles are painted, not widgets, so a long
// conversation costs only what is on screen; peers' texts are drawn as plain text.
class ConversationView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kMaxBubbleWidth = 420;

    explicit ConversationView(QWidget *parent = nullptr);

    // The bubbles; keeps the list at the bottom when it was there.
    void setBubbles(QList<BubbleLines> bubbles);
    const QList<BubbleLines> &bubbles() const { return _bubbles; }
    // Where bubble `index` sits in the content (for tests and scrolling).
    QRect bubbleRect(int index) const;
    bool atBottom() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Placed {
        QRect box;
        int sparkHeight = 0;
        int textHeight = 0;
        int timeHeight = 0;
    };
    void _layout();
    Placed _measure(const BubbleLines &lines, int maxWidth) const;

    QList<BubbleLines> _bubbles;
    QList<Placed> _placed;
    int _contentHeight = 0;
    int _laidWidth = -1;
};

} // namespace zq
