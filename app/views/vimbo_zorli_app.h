#pragma once

#include "app/app_services.h"
#include "app/views/layer_plan.h"
#include "app/views/root_layers.h"

#include <QPointer>
#include <QWidget>

namespace zq {

class AppHostView;
class CompanionDriver;
class E2eeGate;
class Messenger;

// The root view: the page for the account phase (a spinner while the session is restored, the
// sign-in screen, the signed-in window) and the app-wide layers over it, from back to front: the
// desktop companions in floating mode, the app host with the page, the name prompt, the intro, the
// update prompt, the reminder pop-ups and the watch party; the encryption gate; a playing spark.
// The pop-up message host lies over all of it.
//
// It holds no state of its own: it follows the central state, the companion controller and the
// updater. A widget is made anew only where that matters to the user: the sign-in screen after a
// sign-out, the gate each time it is placed, one player per spark show.
class VimboZorliApp : public QWidget {
    Q_OBJECT
public:
    // The services outlive the view.
    VimboZorliApp(const AppServices &services, RootLayers layers, QWidget *parent = nullptr);
    explicit VimboZorliApp(const AppServices &services, QWidget *parent = nullptr);
    ~VimboZorliApp() override;

    const LayerPlan &plan() const { return _plan; }
    const AppServices &services() const { return _services; }
    // What is placed now; none when absent.
    QWidget *page() const { return _page; }
    QWidget *layer(const char *name) const;
    E2eeGate *gate() const;
    // The spark player, a SparkPlayer.
    QWidget *player() const { return _player; }
    // How many spark players were made so far.
    int playersMade() const { return _playersMade; }
    Messenger *messenger() const { return _messenger; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Slot {
        RootLayers::Factory factory;
        QPointer<QWidget> widget;
    };

    void refresh();
    void placeGate(bool due);
    void place(Slot &slot, bool due, QWidget *parent);
    void placePage(LayerPlan::Page page);
    void placePlayer();
    void dropPlayer();
    void restack();
    void focusFrontCard();
    void focusFrontCardSoon();

    AppServices _services;
    RootLayers _layers;
    LayerPlan _plan;
    bool _placed = false;
    bool _focusDue = false;
    CompanionMode _mode = CompanionMode::normal;
    bool _keyboardThroughForm = false;

    CompanionDriver *_driver;
    QWidget *_frame;
    QWidget *_inner;
    AppHostView *_host;
    Messenger *_messenger;
    QPointer<QWidget> _page;
    QPointer<QWidget> _overlay;
    Slot _namePrompt;
    Slot _intro;
    Slot _updatePrompt;
    Slot _reminderPopups;
    Slot _watchLayer;
    // Whether the Couch's layer was made still, as the desktop's animation switch said then.
    bool _couchStill = false;
    QPointer<E2eeGate> _gate;
    QPointer<QWidget> _player;
    QPointer<QWidget> _focusBeforeSpark;
    int _playersMade = 0;
};

} // namespace zq
