#pragma once

#include <QImage>
#include <QWidget>

namespace zq {

// The wizard's preview square: the tidied picture fitted inside, or, before there is one, the
// built-in fox, 160 pixels and faded.
class AvatarPreview : public QWidget {
    Q_OBJECT
public:
    explicit AvatarPreview(QWidget *parent = nullptr);
    // Empty bytes: back to the fox.
    void setPicture(const QByteArray &png);
    bool showsPicture() const { return !_picture.isNull(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {280, 280}; }
    QSize minimumSizeHint() const override { return {180, 180}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QByteArray _bytes;
    QImage _picture;
    QImage _fox;
};

} // namespace zq
