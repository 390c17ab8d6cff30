#pragma once

#include "app/watch/views/couch_services.h"
#include "app/watch/views/watch_invite_card.h"
#include "app/watch/views/watch_mini.h"
#include "app/watch/views/watch_screen.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace zq {

class WatchRoom;

// The Couch over the whole app: the open room as the watch screen, or as the mini window while the
// window floats; the newest invitation while no room is open; and the center's error as a notice
// over all of it. With none of them it hides; with only the card or the notice it takes the pointer
// only where they are, so the app below stays usable.
class WatchLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardMargin = 20;
    static constexpr int noticeTop = 16;
    static constexpr int noticeWidth = 420;

    explicit WatchLayer(CouchServices services, QWidget *parent = nullptr);
    ~WatchLayer() override;

    // What the layer shows, for tests and pictures; none when not shown.
    WatchScreen *screen() const { return _screen; }
    WatchMini *mini() const { return _mini; }
    WatchInviteCard *card() const { return _card; }
    // The notice's text as shown, or empty.
    QString notice() const;
    QWidget *noticeWidget() const { return _notice; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _rebuild();
    void _arrange();
    template <typename T>
    void _drop(QPointer<T> &widget);

    CouchServices _services;
    QPointer<WatchScreen> _screen;
    QPointer<WatchMini> _mini;
    QPointer<WatchRoom> _roomShown;
    QPointer<WatchInviteCard> _card;
    QLabel *_notice = nullptr;
};

} // namespace zq
