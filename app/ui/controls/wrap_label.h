#pragma once

#include <QWidget>

namespace zq {

// Plain text in as many lines as its width needs, broken between words and, for a word longer than
// a line, inside it: a friend's unbroken run of letters wraps instead of running out of its bubble.
class WrapLabel : public QWidget {
    Q_OBJECT
public:
    explicit WrapLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Lays the text out in `width`; gives the height it takes, and draws it when a painter is given.
    int _layOut(int width, class QPainter *painter = nullptr) const;

    QString _text;
};

} // namespace zq
