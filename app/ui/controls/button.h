#pragma once

#include "app/ui/icons.h"

#include <QAbstractButton>

#include <optional>

namespace zq {

// The app's button: filled (the main action), outlined, or text (a link). A stadium shape, the
// theme's colours; a danger button is red. While busy it is disabled and shows a small spinner in
// place of its label. Space or Return presses it when it has the focus.
class Button : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { filled, outlined, text };

    Button(Kind kind, const QString &label, QWidget *parent = nullptr);

    Kind kind() const { return _kind; }
    void setLabel(const QString &label);
    QString label() const { return text(); }
    void setDanger(bool danger);
    void setCompact(bool compact);
    // A line icon before the label.
    void setLineIcon(Icon icon);
    // A letter as the icon (the provider's initial), in its own colour, extra bold.
    void setLetterIcon(const QString &letter, const QColor &colour);
    void setBusy(bool busy);
    bool busy() const { return _busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QColor foreground() const;
    int paddingY() const;

    Kind _kind;
    bool _danger = false;
    bool _compact = false;
    bool _busy = false;
    bool _wasEnabled = true;
    std::optional<Icon> _icon;
    QString _letter;
    QColor _letterColour;
};

} // namespace zq
