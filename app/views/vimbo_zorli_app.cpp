#include "app/views/vimbo_zorli_app.h"

#include "app/avatars/avatar_scope.h"
#include "app/companion/companion_controller.h"
#include "app/companion/views/app_host_view.h"
#include "app/companion/views/companion_driver.h"
#include "app/companion/views/companion_overlay.h"
#include "app/encryption/views/e2ee_gate.h"
#include "app/intro/views/name_prompt.h"
#include "app/settings/views/update_prompt.h"
#include "app/state/app_state.h"
#include "app/ui/controls/focus_hold.h"
#include "app/ui/controls/focus_ring.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/spinner.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/keyboard_manners.h"
#include "app/ui/platform_motion.h"
#include "app/ui/theme.h"
#include "app/updater/updater.h"
#include "app/views/account_screen.h"
#include "app/views/spark_layer.h"
#include "platform/animation_switch.h"
#include "zq_core/freed_memory.h"
#include "zq_zorli/zorli_store.h"

#include <QApplication>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zq {

namespace {

constexpr char cornerProperty[] = "zq.corner";
constexpr int cornerMargin = 20;
// Seconds after a spark until its memory is all freed: the overlay shrinks 1.5 s after it.
constexpr double settledAfterSpark = 3.0;

// Layers one over the other, each over the whole area, except the ones kept in the bottom right
// corner at their own size.
class LayerStack final : public QWidget {
public:
    using QWidget::QWidget;

    void arrange()
    {
        for (QObject *object : children()) {
            auto *child = qobject_cast<QWidget *>(object);
            if (!child || child->isWindow())
                continue;
            if (child->property(cornerProperty).toBool()) {
                const QSize size = child->sizeHint().boundedTo(this->size());
                child->setGeometry(width() - size.width() - cornerMargin, height() - size.height() - cornerMargin,
                                   size.width(), size.height());
            } else {
                child->setGeometry(rect());
            }
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(); }
};

// The page while the stored account is being restored: a spinner in the middle.
class SpinnerPage final : public QWidget {
public:
    SpinnerPage(Timers *timers, QWidget *parent) : QWidget(parent)
    {
        setAccessibleName(QObject::tr("Starting"));
        auto *column = new QVBoxLayout(this);
        auto *spinner = new Spinner(timers, 2 * theme().control.spinner, theme().accent(), this);
        spinner->setAccessibleName(QObject::tr("Loading"));
        column->addWidget(spinner, 0, Qt::AlignCenter);
    }
};

} // namespace

VimboZorliApp::VimboZorliApp(const AppServices &services, QWidget *parent)
    : VimboZorliApp(services, appLayers(), parent)
{
}

VimboZorliApp::VimboZorliApp(const AppServices &services, RootLayers layers, QWidget *parent)
    : QWidget(parent), _services(services), _layers(std::move(layers))
{
    setAccessibleName(QStringLiteral("Vimbo Zorli"));
    setWindowTitle(QStringLiteral("Vimbo Zorli"));
    // English (United States) is the one language.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    theme().apply(this);
    // Every view below finds the avatar store here.
    AvatarScope::place(*this, _services.avatarStore);

    _namePrompt.factory = _layers.namePrompt;
    _intro.factory = _layers.introGate;
    _updatePrompt.factory = [](const AppServices &s, QWidget *parent) -> QWidget * {
        return s.updater ? new UpdatePrompt(*s.updater, s.timers, parent) : nullptr;
    };
    _reminderPopups.factory = _layers.reminderPopups;
    _watchLayer.factory = _layers.watchLayer;

    _frame = new LayerStack;
    _inner = new LayerStack;
    _host = new AppHostView(_services.companionController, _inner, _frame);
    CompanionDriver::Inputs driven;
    driven.controller = _services.companionController;
    driven.state = _services.state;
    driven.devicePrefs = _services.devicePrefs;
    driven.feed = _services.companionFeed;
    driven.zorliEnabled = [zorli = _services.zorli] { return zorli && zorli->enabled(); };
    driven.reminders = _services.reminderCenter;
    _driver = new CompanionDriver(std::move(driven), _frame, this);

    _messenger = new Messenger(*_services.timers, this);
    _messenger->makeAppWide();
    AccessibleRoles::install();
    new KeyboardManners(this);
    new FocusRing(this);
    qApp->installEventFilter(this);

    connect(_services.state, &AppState::changed, this, &VimboZorliApp::refresh);
    if (_services.companionController)
        connect(_services.companionController, &CompanionController::changed, this, &VimboZorliApp::refresh);
    if (_services.updater)
        connect(_services.updater, &Updater::changed, this, &VimboZorliApp::refresh);
    // The Couch's layer reads the desktop's animation switch as it is made: a flip makes it again.
    _couchStill = platformDisablesAnimations(_services.animations);
    if (_services.animations)
        connect(_services.animations, &AnimationSwitch::changed, this, [this] {
            if (platformDisablesAnimations(_services.animations) == _couchStill)
                return;
            _couchStill = !_couchStill;
            place(_watchLayer, false, _inner);
            refresh();
        });
    refresh();
}

VimboZorliApp::~VimboZorliApp() = default;

E2eeGate *VimboZorliApp::gate() const
{
    return _gate;
}


QWidget *VimboZorliApp::layer(const char *name) const
{
    const QByteArray which(name);
    if (which == "namePrompt")
        return _namePrompt.widget;
    if (which == "intro")
        return _intro.widget;
    if (which == "updatePrompt")
        return _updatePrompt.widget;
    if (which == "reminderPopups")
        return _reminderPopups.widget;
    if (which == "watchLayer")
        return _watchLayer.widget;
    if (which == "overlay")
        return _overlay;
    return nullptr;
}

void VimboZorliApp::refresh()
{
    AppState &state = *_services.state;
    const CompanionController *controller = _services.companionController;
    LayerPlan::Inputs in;
    in.phase = state.phase();
    in.mode = controller ? controller->mode() : CompanionMode::normal;
    if (in.mode != _mode) {
        // Whoever had the keyboard in the window before it changed form keeps it after.
        _keyboardThroughForm = window()->isActiveWindow();
        _mode = in.mode;
    }
    in.panelOpen = controller && controller->floatingPanelOpen();
    in.sparkShow = state.showing().has_value();
    in.needsName = in.phase == Phase::ready && state.needsName();
    in.updateOffered = _services.updater && _services.updater->prompt().has_value();
    // The gate comes first: whether it shows decides the cards behind it.
    placeGate(LayerPlan::of(in).gate);
    in.gateShowing = _gate && _gate->showing();
    const LayerPlan plan = LayerPlan::of(in);
    const bool pageChanged = !_placed || plan.page != _plan.page;
    _plan = plan;
    _placed = true;

    if (plan.overlay && !_overlay) {
        CompanionOverlay::Inputs inputs;
        inputs.controller = _services.companionController;
        inputs.state = _services.state;
        inputs.devicePrefs = _services.devicePrefs;
        inputs.feed = _services.companionFeed;
        inputs.zorli = _services.zorli;
        inputs.reminders = _services.reminderCenter;
        _overlay = new CompanionOverlay(inputs, _frame);
        _overlay->show();
    } else if (!plan.overlay && _overlay) {
        _overlay->hide();
        _overlay->deleteLater();
        _overlay = nullptr;
    }

    if (pageChanged)
        placePage(plan.page);
    place(_namePrompt, plan.namePrompt, _inner);
    place(_intro, plan.intro, _inner);
    place(_updatePrompt, plan.updatePrompt, _inner);
    place(_reminderPopups, plan.reminderPopups, _inner);
    if (_reminderPopups.widget)
        _reminderPopups.widget->setProperty(cornerProperty, true);
    place(_watchLayer, plan.watchLayer, _inner);

    if (!plan.spark)
        dropPlayer();
    else if (!_player || SparkLayer::done(_player))
        placePlayer();

    restack();
}

void VimboZorliApp::placeGate(bool due)
{
    // A new gate each time it is placed, so it starts from its first step.
    if (due && !_gate && _services.e2ee) {
        // Over the app's own pages: on the desktop, the panel's title bar still moves and closes it.
        _gate = new E2eeGate(*_services.e2ee, _services.timers, _inner);
        _gate->setGeometry(_inner->rect());
        // After the gate's own handling of the change, so the card coming to the front takes the
        // keyboard after the gate has given back what it held.
        connect(_gate, &E2eeGate::showingChanged, this, &VimboZorliApp::refresh, Qt::QueuedConnection);
    } else if (!due && _gate) {
        _gate->hide();
        _gate->deleteLater();
        _gate = nullptr;
    }
}

void VimboZorliApp::place(Slot &slot, bool due, QWidget *parent)
{
    if (due && !slot.widget && slot.factory) {
        slot.widget = slot.factory(_services, parent);
        // A layer that hid itself at once stays hidden.
        if (slot.widget && !slot.widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            slot.widget->show();
    } else if (!due && slot.widget) {
        slot.widget->hide();
        slot.widget->deleteLater();
        slot.widget = nullptr;
    }
}

void VimboZorliApp::placePage(LayerPlan::Page page)
{
    if (_page) {
        _page->hide();
        _page->deleteLater();
    }
    AppState &state = *_services.state;
    switch (page) {
    case LayerPlan::Page::spinner:
        _page = new SpinnerPage(_services.timers, _inner);
        break;
    case LayerPlan::Page::signIn:
        _page = new AccountScreen(state, _services.timers, _inner);
        break;
    case LayerPlan::Page::ready:
        _page = _layers.readyPage ? _layers.readyPage(_services, _inner) : new QWidget(_inner);
        _page->setParent(_inner);
        break;
    }
    _page->show();
}

void VimboZorliApp::placePlayer()
{
    dropPlayer();
    if (!_focusBeforeSpark)
        _focusBeforeSpark = QApplication::focusWidget();
    _player = SparkLayer::make(*_services.state->showing(), _services, _frame);
    _player->setGeometry(_frame->rect());
    _player->show();
    ++_playersMade;
}

void VimboZorliApp::dropPlayer()
{
    if (!_player)
        return;
    // The player may be the one calling: it goes once its event is over.
    _player->hide();
    _player->deleteLater();
    // The show's pictures and the window's buffers at full size go with it and the overlay's
    // shrinking after it; without being asked, the allocator keeps their pages for itself and the
    // process stays tens of megabytes larger.
    _services.timers->singleShot(settledAfterSpark, [] { returnFreedMemory(); });
    _player = nullptr;
    if (!_services.state->showing()) {
        if (_focusBeforeSpark && _focusBeforeSpark->isVisible())
            _focusBeforeSpark->setFocus();
        _focusBeforeSpark = nullptr;
    }
}

void VimboZorliApp::restack()
{
    // From back to front.
    if (_overlay)
        _overlay->raise();
    _host->raise();
    for (QWidget *widget : {_page.data(), _namePrompt.widget.data(), _intro.widget.data(), _updatePrompt.widget.data(),
                            _reminderPopups.widget.data(), _watchLayer.widget.data()}) {
        if (widget)
            widget->raise();
    }
    if (_gate)
        _gate->raise();
    if (_player)
        _player->raise();
    static_cast<LayerStack *>(_frame)->arrange();
    static_cast<LayerStack *>(_inner)->arrange();
    _messenger->raise();
    update(); // the paper shows in the ordinary window only
}

void VimboZorliApp::showEvent(QShowEvent *)
{
    // The window is made anew when it changes form, and the keyboard's place inside it is lost:
    // the front card takes it again once the window stands.
    focusFrontCardSoon();
}

bool VimboZorliApp::eventFilter(QObject *watched, QEvent *event)
{
    // After a change of form the window's keyboard place can be dropped later, while the window is
    // not active yet (a control of the card or a layer hidden and shown again): the card takes it
    // back then, and when the window becomes active.
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && widget == window() && type == QEvent::WindowActivate) {
        _keyboardThroughForm = false;
        // The control that had the keyboard may have gone with a card while the window was made
        // anew; the window then comes back with no focus at all.
        focusFrontCardSoon();
    }
    if (!widget || !_gate || !_gate->showing())
        return false;
    if (type == QEvent::WindowActivate ? widget == window() : widget->window() == window())
        focusFrontCardSoon();
    return false;
}

void VimboZorliApp::focusFrontCardSoon()
{
    if (_focusDue)
        return;
    _focusDue = true;
    QMetaObject::invokeMethod(this, &VimboZorliApp::focusFrontCard, Qt::QueuedConnection);
}

void VimboZorliApp::focusFrontCard()
{
    _focusDue = false;
    // The window made anew is not always made active; nothing else of the app is, so it takes it.
    if (_keyboardThroughForm && window()->isVisible() && !QApplication::activeWindow())
        window()->activateWindow();
    QWidget *focus = window()->focusWidget();
    if (_gate && _gate->showing()) {
        if (!_gate->isAncestorOf(focus))
            _gate->takeFocus();
    } else if (auto *prompt = qobject_cast<NamePrompt *>(_namePrompt.widget.data()); prompt && prompt->isVisible()) {
        if (!prompt->isAncestorOf(focus))
            prompt->takeFocus();
    } else if (window()->isActiveWindow() && !QApplication::focusWidget()) {
        FocusHold::moveWithin(window(), true);
    }
}

void VimboZorliApp::paintEvent(QPaintEvent *)
{
    // On the desktop the window is see-through but for the companions and the panel.
    if (_services.companionController && _services.companionController->mode() == CompanionMode::floating)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(rounded, theme().window());
}

void VimboZorliApp::resizeEvent(QResizeEvent *)
{
    _driver->setGeometry(rect());
    _messenger->setGeometry(rect());
}

} // namespace zq
