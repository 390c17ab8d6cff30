#pragma once

#include <QWidget>

class QVBoxLayout;

namespace zq {

// The light rounded card of the stage's views: its lines stacked, centred in the space it is given,
// at most `maxWidth` wide, and scrolling when the stage is too short for it.
class StageCardFrame : public QWidget {
    Q_OBJECT
public:
    StageCardFrame(int maxWidth, QWidget *parent = nullptr);

    QVBoxLayout *lines() const { return _lines; }
    QWidget *card() const { return _card; }

    // A thin light scroll bar for scroll areas on the dark room.
    static QString scrollBarStyle();

private:
    QWidget *_card;
    QVBoxLayout *_lines;
};

} // namespace zq
