#pragma once

#include <QWidget>

namespace zq {

// The red "!" on a friend who sent something while the user was away. It only shows and explains;
// presses fall through to the character beneath.
class MissedBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 26;
    // Room around the circle for its shadow.
    static constexpr int kMargin = 3;

    explicit MissedBadge(QWidget *parent = nullptr);

    int count() const { return _count; }
    void setCount(int count);
    // "1 thing sent while you were away", "3 things sent while you were away".
    static QString tooltipFor(int count);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _count = 0;
};

} // namespace zq
