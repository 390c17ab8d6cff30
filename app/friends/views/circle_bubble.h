#pragma once

#include <QWidget>

class QLabel;

namespace zq {

class WrapLabel;

// One moment of a circle's conversation: who sent it, small and grey, above its text, in a
// rounded box, pale lilac for the user's own and white for others', at most 420 wide.
class CircleBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;

    CircleBubble(bool mine, const QString &who, const QString &text, QWidget *parent = nullptr);

    bool mine() const { return _mine; }
    QString who() const;
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _mine;
    QLabel *_who;
    WrapLabel *_text;
};

} // namespace zq
