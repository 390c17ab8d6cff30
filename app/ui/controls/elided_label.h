#pragma once

#include "app/ui/theme.h"

#include <QLabel>

namespace zq {

// A label that shows one line of its text, cut with an ellipsis at its width, so a long name
// never widens its row; with a tail, the tail stays whole, under the cut text when too narrow for
// both. Plain text only: names and words come from peers.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    // One in a style of the type scale and a colour, holding `text`.
    static ElidedLabel *styled(const QString &text, TextStyle style, const QColor &colour, QWidget *parent);
    void setFullText(const QString &text);
    // `text` cut as needed with `tail` always whole after it, so the words around a name stay.
    void setFullText(const QString &text, const QString &tail);
    QString fullText() const { return _full + _tail; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _elide();
    QString _full;
    QString _tail;
};

} // namespace zq
