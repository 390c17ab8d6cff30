#pragma once

#include <QWidget>

namespace zq {

// A small side curtain of the lobby's marquee: three pleats whose hems lift a little in the
// middle. Both sides are drawn alike.
class MiniCurtain : public QWidget {
    Q_OBJECT
public:
    explicit MiniCurtain(QWidget *parent = nullptr);

    static constexpr int stripWidth = 46;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zq
