#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace zq {

// Keeps the keyboard on a card laid over the app (the encryption gate, the name prompt, the intro,
// the update prompt) while it shows: Tab and Shift+Tab go round the card's own controls, the focus
// never lands on anything behind it, and once it hides the focus goes back where it was before.
// Made as a child of the layer; it lives as long as the layer.
class FocusHold final : public QObject {
    Q_OBJECT
public:
    explicit FocusHold(QWidget *layer);
    ~FocusHold() override;

    // The controls inside `area` that Tab stops at, in the order of the focus chain.
    static QList<QWidget *> stopsIn(QWidget *area);
    // Moves the focus to the next (or previous) stop inside `area`, round; false when it has none.
    static bool moveWithin(QWidget *area, bool next);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool holding() const;
    void _shown();
    void _hidden();
    void _focusMoved(QWidget *now);

    QWidget *_layer;
    QPointer<QWidget> _before;
};

} // namespace zq
