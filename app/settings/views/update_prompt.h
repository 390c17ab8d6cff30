#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class QLabel;

namespace zq {

class Button;
class Spinner;
class Timers;
class Updater;

// The modal offer of a release found by the start-up check: a dimming layer over its area that
// takes every click, with a card in the middle. It shows while the updater has a release to prompt
// about and the root view allows it (no spark playing; the window seen as the app). The area is the
// whole parent, or in floating mode the app panel's rectangle, so the buttons stay within reach
// where only the panel takes clicks.
class UpdatePrompt : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 470;

    UpdatePrompt(Updater &updater, Timers *timers, QWidget *parent);

    // The root view's say: false while a spark plays or the window is the desktop overlay alone.
    void setAllowed(bool allowed);
    // The rectangle to cover, in the parent's coordinates; none: the whole parent.
    void setArea(std::optional<QRect> area);
    // Whether it is up (the updater has a prompt and it is allowed).
    bool shown() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void place();

    Updater &_updater;
    bool _allowed = true;
    std::optional<QRect> _area;
    QWidget *_card;
    QLabel *_versions;
    QLabel *_notes;
    QWidget *_progress;
    Spinner *_spinner;
    QLabel *_progressText;
    QLabel *_status;
    Button *_later;
    Button *_update;
    Button *_close;
    Button *_retry;
};

} // namespace zq
