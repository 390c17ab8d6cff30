#pragma once

#include <QWidget>

namespace zq {

// The online dot: 9 × 9 with a white ring, green while online, light grey otherwise.
class PresenceDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 9;

    explicit PresenceDot(bool online, QWidget *parent = nullptr);
    bool online() const { return _online; }
    void setOnline(bool online);
    QSize sizeHint() const override { return QSize(kSize, kSize); }

    static void paintDot(QPainter &painter, const QRectF &box, bool online);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _online;
};

} // namespace zq
