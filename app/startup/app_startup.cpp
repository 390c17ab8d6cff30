/*
 * Brings the app up in a fixed sequence of steps, in which later ones take what earlier ones made,
 * and joins the services with callbacks. The order in run() is therefore part of how the code
 * works. Parts owns the services and AppServices hands out plain pointers to them, so users of
 * those pointers must not outlive this object. _step holds the name of the step under way, which
 * runOrExit() puts into its message when something throws. The hooks at the end serve close,
 * minimise, reopen and quit once the app runs.
 */
#include "app/startup/app_startup.h"

#include "app/app_log.h"
#include "app/avatars/avatar_store.h"
#include "app/companion/companion_controller.h"
#include "app/companion/companion_feed.h"
#include "app/encryption/e2ee.h"
#include "app/services/arrival_alerts.h"
#include "app/services/central_state_of.h"
#include "app/services/notifier.h"
#include "app/services/quick_hug.h"
#include "app/services/reminder_center.h"
#include "app/services/scheduled_sends.h"
#include "app/services/sounds.h"
#include "app/shell/logger.h"
#include "app/shell/single_instance.h"
#include "app/shell/system_tray.h"
#include "app/shell/window_hooks.h"
#include "app/shell/window_host.h"
#include "app/startup/startup_hooks.h"
#include "app/state/app_state.h"
#include "app/state/google_sign_in.h"
#include "app/state/loopback_browser.h"
#include "app/state/nav.h"
#include "app/updater/app_copies.h"
#include "app/updater/make_installer.h"
#include "app/watch/room_factory.h"
#include "app/watch/watch_center.h"
#include "app/watch/watch_float.h"
#include "app/zorli/zorli_friends.h"
#include "platform/method_channel.h"
#include "zq_api/account_auth.h"
#include "zq_api/account_session.h"
#include "zq_api/device_name.h"
#include "zq_api/relay_client.h"
#include "zq_core/assets.h"
#include "zq_core/catalogue.h"
#include "zq_core/device_prefs.h"
#include "zq_core/prefs.h"
#include "zq_media/gst_rtc_stack.h"
#include "zq_motion/motion_budget.h"
#include "zq_updater/updater.h"
#include "zq_watch/browser_bridge.h"
#include "zq_watch/rtc_stack.h"
#include "zq_zorli/prefs_chat.h"
#include "zq_zorli/prefs_settings.h"
#include "zq_zorli/secure_vault.h"
#include "zq_zorli/zorli_listenable.h"
#include "zq_zorli/zorli_providers.h"
#include "zq_zorli/zorli_store.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSysInfo>

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace zq {

namespace {

// The wait before the welcome hug, and the stay given to the feed with it.
constexpr double welcomeHugDelay = 10.0;
constexpr double welcomeHugStay = 14.0;
const QString welcomeHugKey = QStringLiteral("zq.welcomeHug");
// A prefix: the id is appended, so "zq.lastMoment.42" holds the value for id 42.
const QString lastSeenKey = QStringLiteral("zq.lastMoment.");

// A shipped data file's text; a missing or unreadable file stops start-up.
QString dataFile(const QString &relative)
{
    const QString path = findAsset(relative);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the data file " + relative.toStdString() + " cannot be read");
    return QString::fromUtf8(file.readAll());
}

bool foreground()
{
    // Before the desktop has said anything the app counts as in front.
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // The cast gives null both when there is no application object and when it is one without a
    // user interface; either way the answer is true.
    return !app || QGuiApplication::applicationState() == Qt::ApplicationActive;
}

} // namespace

// The services in their order of making; they end in reverse.
struct AppStartup::Parts {
    // Read at the moment of a "show" from another copy, so it can be replaced without touching the
    // claim.
    std::function<void()> showAction;
    std::function<QCoro::Task<void>()> openApp;
    // A room took the app off the desktop into the ordinary window; it goes back when the room ends.
    bool floatAfterRoom = false;
    LogFunction log;
    // The friends as last seen in text form, which tells a change among them from the other
    // changes of the state.
    QString lastFriendList;
    std::unique_ptr<WindowHooks> windowHooks;
    // Held by value and filled before the account step, because the state takes it by reference
    // and the services point to it.
    Catalogue catalogue;
    std::unique_ptr<SecureSessionStore> sessionStore;
    std::unique_ptr<AccountAuth> auth;
    std::unique_ptr<AppState> state;
    std::unique_ptr<CentralStateOf<AppState>> central;
    std::unique_ptr<LoopbackBrowser> browser;
    std::unique_ptr<GoogleSignIn> google;
    std::optional<ZorliRules> zorliRules;
    std::unique_ptr<QNetworkAccessManager> zorliNetwork;
    std::unique_ptr<ZorliProviders> zorliProviders;
    std::unique_ptr<PrefsSettings> zorliSettings;
    std::unique_ptr<SecureVault> zorliVault;
    std::unique_ptr<PrefsChat> zorliChat;
    std::unique_ptr<ZorliStore> zorli;
    std::unique_ptr<ZorliListenable> zorliListenable;
    std::unique_ptr<AvatarStore> avatarStore;
    std::unique_ptr<Nav> nav;
    std::unique_ptr<E2ee> e2ee;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<DevicePrefs> devicePrefs;
    std::unique_ptr<Sounds> sounds;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<ArrivalAlerts> arrivalAlerts;
    std::unique_ptr<ScheduledSends> scheduledSends;
    std::unique_ptr<CompanionFeed> feed;
    std::unique_ptr<ReminderCenter> reminders;
    std::unique_ptr<SystemTray> tray;
    std::unique_ptr<CompanionController> controller;
    std::unique_ptr<BrowserBridge> bridge;
    std::unique_ptr<RtcStack> rtcStack;
    std::unique_ptr<WatchFloat> watchFloat;
    std::unique_ptr<WatchCenter> watchCenter;
};

AppStartup::AppStartup(AppEnvironment environment)
    : _environment(std::move(environment))
    , _parts(std::make_unique<Parts>())
{
}

// Ends these three by hand while all parts still exist: first the watch party, then the bridge it
// uses, then the state. Each is tested because start-up may have stopped before it was made.
AppStartup::~AppStartup()
{
    if (_parts->watchCenter)
        _parts->watchCenter->dispose();
    if (_parts->bridge)
        _parts->bridge->dispose();
    if (_parts->state)
        _parts->state->dispose();
}

void AppStartup::_exit(int status)
{
    // Set before the call because the exit function may return, for instance when it only asks an
    // event loop to end. run() reads the flag after the claim and goes no further.
    _ended = true;
    if (_environment.exit)
        _environment.exit(status);
}

void AppStartup::_log(const QString &line) const
{
    // The logger is made in the window step, so lines from before it are dropped.
    if (_parts->log)
        _parts->log(line);
}

QCoro::Task<void> AppStartup::runOrExit()
{
    try {
        co_await run();
    } catch (const std::exception &failure) {
        const QString line = QStringLiteral("Start-up failed at step \"%1\": %2").arg(_step, QString::fromUtf8(failure.what()));
        qCWarning(zqApp, "%s", qPrintable(line));
        // Written to the error stream as well, so the failure still shows when the log category is
        // turned off.
        std::fprintf(stderr, "%s\n", qPrintable(line));
        _exit(1);
    }
}

QCoro::Task<void> AppStartup::run()
{
    _lendEnvironment();
    // Comes before the account and the preferences are touched, so a second copy ends without
    // having opened them.
    co_await _claimOneCopy();
    if (_ended)
        co_return;
    _watchPower();
    _readSharedData();
    _startAccount();
    _readRulesAndPreferences();
    co_await _startAssistant();
    _startAvatars();
    _startEncryption();
    _followSession();
    _startUpdater();
    _startAlerts();
    _hearArrivals();
    _startReminders();
    _makeTray();
    _makeWindow();
    _startWatchParty();
    _runRootView();
    // From here the order matters for events: the window hooks use the controller and the tray's
    // state, so both are up before the hooks are routed. The session comes after them, because
    // signing in runs callbacks that reach nearly everything made above.
    co_await _startCompanion();
    _listenToWindow();
    co_await _startSession();

    _step = QStringLiteral("update check");
    _parts->updater->check(true);
    _step.clear();
    _finished = true;
}

void AppStartup::_lendEnvironment()
{
    AppEnvironment &env = _environment;
    AppServices &s = _services;
    s.clock = env.clock;
    s.timers = env.timers;
    s.hotKeys = env.hotKeys;
    s.setLaunchAtLogin = [messenger = env.messenger](bool on) { return WindowHooks::setLaunchAtLogin(messenger, on); };
}

QCoro::Task<void> AppStartup::_claimOneCopy()
{
    // One copy per user: a later one hands over and ends.
    _step = QStringLiteral("single instance");
    // Another copy may ask for the front while start-up is still going on. This empty action takes
    // such a call until _makeTray() puts the real one in.
    _parts->showAction = [] {};
    co_await claimSingleInstance(_environment.instancePort, [this] { _parts->showAction(); }, *_environment.timers,
                                 [this](int status) { _exit(status); });
}

void AppStartup::_watchPower()
{
    // The media player needs no set-up of its own; the power watch runs alongside.
    _step = QStringLiteral("power watch");
    _parts->windowHooks = std::make_unique<WindowHooks>();
    if (_environment.messenger)
        _parts->windowHooks->watchPower(*_environment.messenger);
}

void AppStartup::_readSharedData()
{
    _step = QStringLiteral("avatar spec");
    _services.avatarSpec = dataFile(QStringLiteral("shared/avatar-spec.json"));
    _step = QStringLiteral("catalogue");
    _parts->catalogue = Catalogue::fromJson(dataFile(QStringLiteral("shared/catalogue.json")));
    _services.catalogue = &_parts->catalogue;
}

// The session store goes into the account sign-in, and that into the state and the Google sign-in,
// so they are made in this order. The secure store, clock and timers must be present in the
// environment, as they are dereferenced here.
void AppStartup::_startAccount()
{
    AppEnvironment &env = _environment;
    Parts &p = *_parts;
    AppServices &s = _services;
    Clock &clock = *env.clock;
    Timers &timers = *env.timers;
    _step = QStringLiteral("account");
    s.secureStore = env.secureStore;
    p.sessionStore = std::make_unique<SecureSessionStore>(*env.secureStore);
    p.auth = std::make_unique<AccountAuth>(env.backend, *p.sessionStore, clock, timers);
    s.auth = p.auth.get();
    // The install id is read only when a client is made, by then it is set.
    auto relayFactory = [this, &clock, &timers](TokenProvider token) {
        return std::make_shared<RelayClient>(_environment.backend, clock, timers, deviceName(), _services.installId,
                                             std::move(token));
    };
    p.state = std::make_unique<AppState>(*p.auth, p.catalogue, relayFactory, clock, timers);
    p.central = std::make_unique<CentralStateOf<AppState>>(*p.state);
    s.state = p.state.get();
    p.browser = std::make_unique<LoopbackBrowser>(env.openUrl, timers);
    p.google = std::make_unique<GoogleSignIn>(env.backend, *p.auth, *p.browser, env.random);
    s.googleSignIn = p.google.get();
    p.state->googleSignIn = [google = p.google.get()] { return google->signIn(); };
}

void AppStartup::_readRulesAndPreferences()
{
    AppEnvironment &env = _environment;
    _step = QStringLiteral("assistant rules");
    _parts->zorliRules = ZorliRules::fromJson(dataFile(QStringLiteral("shared/zorli.json")));

    _step = QStringLiteral("preferences");
    // The one check of the preferences: the later steps dereference them and rely on this throw.
    if (!env.prefs)
        throw std::runtime_error("no preferences");
    _services.prefs = env.prefs;
    _step = QStringLiteral("install id");
    _services.installId = startup::installId(*env.prefs, env.random);
    // Nothing moves into Applications on Linux; the app folder's old backups go to the Trash.
    _step = QStringLiteral("tidy copies");
    copies::tidyAppFolder(QCoreApplication::applicationFilePath());
}

QCoro::Task<void> AppStartup::_startAssistant()
{
    AppEnvironment &env = _environment;
    Parts &p = *_parts;
    AppState &state = *p.state;
    Prefs &prefs = *env.prefs;
    _step = QStringLiteral("assistant");
    p.zorliNetwork = std::make_unique<QNetworkAccessManager>();
    p.zorliProviders = std::make_unique<ZorliProviders>(*p.zorliRules, env.backend.zorli(), *p.zorliNetwork, *env.timers);
    p.zorliSettings = std::make_unique<PrefsSettings>(prefs);
    p.zorliVault = std::make_unique<SecureVault>(*env.secureStore);
    p.zorliChat = std::make_unique<PrefsChat>(prefs);
    // The store reaches the rest of the app through these parts. The functions read the state when
    // they are called, so a change of account is seen without making a new store. While there is
    // no snapshot, the account id is unset and the user's name is empty.
    p.zorli = std::make_unique<ZorliStore>(ZorliStore::Parts{
        .rules = *p.zorliRules,
        .settings = *p.zorliSettings,
        .vault = *p.zorliVault,
        .memory = *p.zorliChat,
        .friends = [&state] { return zorliFriends(state); },
        .accountId = [&state]() -> std::optional<QString> {
            if (!state.snapshot())
                return std::nullopt;
            return state.snapshot()->profile.id();
        },
        .userName = [&state] { return state.snapshot() ? state.snapshot()->profile.name() : QString(); },
        .send = [&state](QString friendId, QString text) { return state.sendPlain(friendId, text); },
        .token = [auth = p.auth.get()] { return auth->token(); },
        .run = [providers = p.zorliProviders.get()](ZorliRequest request) { return providers->run(std::move(request)); },
    });
    p.zorliListenable = std::make_unique<ZorliListenable>(*p.zorli);
    _services.zorli = p.zorli.get();
    _services.zorliListenable = p.zorliListenable.get();
    // Connected before the wait below, so a change of state during init() is heard too. With the
    // store as context, the connection ends when the store does.
    QObject::connect(&state, &AppState::changed, p.zorli.get(), [zorli = p.zorli.get()] { zorli->reload(); });
    co_await p.zorli->init();
}

void AppStartup::_startAvatars()
{
    Parts &p = *_parts;
    _step = QStringLiteral("avatar store");
    // The store gets a way to ask for the relay and not the relay itself, because the session
    // starts only at the end of run().
    p.avatarStore = std::make_unique<AvatarStore>([&state = *p.state] { return state.relay(); });
    _services.avatarStore = p.avatarStore.get();
    p.nav = std::make_unique<Nav>();
    _services.nav = p.nav.get();
}

void AppStartup::_startEncryption()
{
    AppEnvironment &env = _environment;
    Parts &p = *_parts;
    AppState &state = *p.state;
    _step = QStringLiteral("encryption");
    p.e2ee = std::make_unique<E2ee>(
        [this](const QString &id) {
            const std::optional<Spark> spark = _parts->catalogue.spark(id);
            // An id the catalogue does not know counts as not special.
            return spark && spark->special;
        },
        *env.secureStore, *env.clock, *env.timers);
    _services.e2ee = p.e2ee.get();
    p.e2ee->wakeSync = [&state] { state.wake(); };
    // Back from sleep: friends' keys may have changed meanwhile.
    QObject::connect(&MotionBudget::instance(), &MotionBudget::changed, p.e2ee.get(),
                     [e2ee = p.e2ee.get(), paused = MotionBudget::instance().paused()]() mutable {
                         // The budget also reports other changes, such as low power, so the last
                         // paused value is kept and compared. Only the step from paused to running
                         // wakes the encryption: true then false does, false then false does not.
                         const bool now = MotionBudget::instance().paused();
                         if (paused && !now)
                             e2ee->wake();
                         paused = now;
                     });
    p.e2ee->keysChanged = [this, &state](const QString &id) {
        // There may be no notice for this id, and no message host to show it; then the change
        // passes silently.
        const std::optional<QString> notice = startup::securityCodeNotice(state, id);
        if (notice && _environment.say)
            _environment.say(*notice);
    };
}

void AppStartup::_followSession()
{
    // Signed in: pictures, the quick hug and encryption start; signed out, they stop.
    AppState &state = *_parts->state;
    state.onReady = [this]() -> QCoro::Task<void> {
        Parts &p = *_parts;
        p.avatarStore->start();
        if (_environment.hotKeys)
            co_await registerQuickHug(*p.central, *_environment.hotKeys, [this] { _parts->openApp(); });
        // Read after the wait above, during which the user may have signed out. Encryption starts
        // only with both a relay and a snapshot, and the shared pointer keeps the relay alive
        // while that start is awaited.
        const std::shared_ptr<RelayClient> relay = p.state->relay();
        if (relay && p.state->snapshot())
            co_await p.e2ee->start(relay, p.state->snapshot()->profile.id());
    };
    state.onSignedOut = [this] {
        _parts->e2ee->stop();
        _parts->avatarStore->stop();
    };
    QObject::connect(&state, &AppState::changed, _parts->avatarStore.get(), [this] {
        Parts &p = *_parts;
        const QString list = startup::friendList(*p.state);
        if (list == p.lastFriendList)
            return;
        // Remembered in any phase, while the pictures are refreshed only in the ready phase; on
        // signing in, onReady starts the store.
        p.lastFriendList = list;
        if (p.state->phase() == Phase::ready)
            p.avatarStore->refresh();
    });
}

void AppStartup::_startUpdater()
{
    AppEnvironment &env = _environment;
    Parts &p = *_parts;
    _step = QStringLiteral("updater");
    p.updater = std::make_unique<Updater>(env.version, makeInstaller([this] { _exit(0); }, env.openUrl),
                                          Updater::platformKey(), *env.timers);
    _services.updater = p.updater.get();
    p.devicePrefs = std::make_unique<DevicePrefs>(*env.prefs);
    _services.devicePrefs = p.devicePrefs.get();
    // Asks the settings at each call, so a switch takes effect without a restart. Work mode wins:
    // with sparks enabled and work mode on, the answer is false.
    p.state->sparksAllowed = [&devicePrefs = *p.devicePrefs] {
        return devicePrefs.settings().sparksEnabled() && !devicePrefs.settings().workMode();
    };
}

void AppStartup::_startAlerts()
{
    AppEnvironment &env = _environment;
    Parts &p = *_parts;
    AppServices &s = _services;
    AppState &state = *p.state;
    DevicePrefs &devicePrefs = *p.devicePrefs;
    _step = QStringLiteral("sounds and notifications");
    // Both factories are required, since the alerts below take the sounds and the notifier by
    // reference.
    if (!env.makeSounds || !env.makeNotifier)
        throw std::runtime_error("no sounds or notifications");
    p.sounds = env.makeSounds();
    p.notifier = env.makeNotifier();
    s.sounds = p.sounds.get();
    s.notifier = p.notifier.get();
    // The settings, the user's own profile and the foreground test are passed as functions and not
    // as values, so the alerts can follow later changes. The profile is unset while there is no
    // snapshot.
    p.arrivalAlerts = std::make_unique<ArrivalAlerts>(
        *p.sounds, *p.notifier, [&devicePrefs] { return devicePrefs.settings(); },
        [&state]() -> std::optional<Profile> {
            if (!state.snapshot())
                return std::nullopt;
            return state.snapshot()->profile;
        },
        foreground, [&state](const Profile &profile) { return state.displayName(profile); });
    s.arrivalAlerts = p.arrivalAlerts.get();
    p.scheduledSends = std::make_unique<ScheduledSends>(*env.prefs, *p.central, *env.clock, *env.timers);
    s.scheduledSends = p.scheduledSends.get();
    p.feed = std::make_unique<CompanionFeed>(*env.timers);
    s.companionFeed = p.feed.get();
}

void AppStartup::_hearArrivals()
{
    Parts &p = *_parts;
    AppState &state = *p.state;
    Prefs &prefs = *_environment.prefs;
    Timers &timers = *_environment.timers;
    _step = QStringLiteral("hooks");
    state.onArrival = [this, &devicePrefs = *p.devicePrefs](const Moment &moment, const Profile &sender) {
        Parts &p = *_parts;
        // The alerts get every arrival handed to this callback, but the feed gets only gestures
        // the catalogue knows; one with an unknown id is handled by the alerts alone.
        p.arrivalAlerts->handle(moment, sender);
        if (const std::optional<Gesture> gesture = p.catalogue.gesture(moment.gesture()))
            p.feed->add(sender.id(), *gesture, moment.text(), startup::arrivalStay(devicePrefs.settings(), sender.id()));
    };
    QObject::connect(&state, &AppState::changed, p.feed.get(), [this, &prefs, &timers] {
        AppState &state = *_parts->state;
        // The welcome hug is for a signed-in account with no friends yet, and the stored mark
        // keeps it from coming twice.
        if (state.phase() != Phase::ready || !state.snapshot() || !state.friends().isEmpty()
            || prefs.boolean(welcomeHugKey))
            return;
        // Marked before the wait and not after it, because the state may change several times
        // meanwhile and each change would set another timer.
        prefs.setValue(welcomeHugKey, true);
        timers.singleShot(welcomeHugDelay, [this] {
            Parts &p = *_parts;
            const std::optional<Gesture> hug = p.catalogue.gesture(QStringLiteral("hug"));
            // Asked again after the wait, in which the user may have signed out or gained a
            // friend; the hug is then left out.
            if (!hug || !p.state->snapshot() || !p.state->friends().isEmpty())
                return;
            p.feed->add(p.state->snapshot()->profile.id(), *hug, QStringLiteral("A welcome hug from Zorli ♡ Click me to chat"),
                        welcomeHugStay);
        });
    });
    // An id with nothing stored reads as 0.0.
    state.readLastSeen = [&prefs](const QString &id) { return prefs.value(lastSeenKey + id, 0.0).toDouble(); };
    state.writeLastSeen = [&prefs](const QString &id, double seconds) { prefs.setValue(lastSeenKey + id, seconds); };
    // A moment the user sends goes into the feed under the user's own id, and without a stay,
    // unlike an arrival, whose stay comes from the settings.
    state.onSent = [this](const Profile &, const Gesture &gesture, const QString &text) {
        AppState &state = *_parts->state;
        if (state.snapshot())
            _parts->feed->add(state.snapshot()->profile.id(), gesture, text);
    };
}

void AppStartup::_startReminders()
{
    Parts &p = *_parts;
    _step = QStringLiteral("reminders");
    p.reminders = std::make_unique<ReminderCenter>(*_environment.prefs, *p.central, *_environment.clock, *_environment.timers);
    _services.reminderCenter = p.reminders.get();
    p.reminders->onDue = [this, &devicePrefs = *p.devicePrefs](const Reminder &reminder) {
        startup::reminderDue(reminder, devicePrefs.settings(), *_parts->sounds, *_parts->notifier);
    };
    // Started after onDue is set, so a reminder that is already due finds its handler.
    p.reminders->start();
}

void AppStartup::_makeTray()
{
    Parts &p = *_parts;
    _step = QStringLiteral("tray");
    // Only made here; _startCompanion() starts it, once the controller its callbacks use is ready.
    p.tray = std::make_unique<SystemTray>(_environment.trayIcon);
    _services.tray = p.tray.get();
    // Looks the controller up when called, since that is made in the next step. A call before then
    // throws instead of using a null pointer.
    p.openApp = [this]() -> QCoro::Task<void> {
        if (!_parts->controller)
            throw std::logic_error("the app window was asked for before it exists");
        co_await _parts->controller->openApp();
    };
    p.showAction = [this] { _parts->openApp(); };
}

void AppStartup::_makeWindow()
{
    Parts &p = *_parts;
    _step = QStringLiteral("window");
    p.controller = std::make_unique<CompanionController>(_environment.window, *_environment.timers);
    _services.companionController = p.controller.get();
    p.log = makeLogger(_environment.logFolder);
    p.controller->log = p.log;
    _log(QStringLiteral("start ") + QSysInfo::kernelType());
}

void AppStartup::_startWatchParty()
{
    AppEnvironment &env = _environment;
    Parts &p = *_parts;
    Clock &clock = *env.clock;
    Timers &timers = *env.timers;
    _step = QStringLiteral("watch party");
    // Without ports the bridge stays null, and the room parts and the watch center are handed that
    // null.
    if (!env.bridgePorts.isEmpty()) {
        p.bridge = std::make_unique<BrowserBridge>(clock, timers, env.bridgePorts);
        // Not awaited: the app works without the extension, and the set-up waits for it.
        p.bridge->start();
    }
    // A factory from the environment comes first, which lets a test bring its own stack. Otherwise
    // the stack is made from the backend's address and the screen-cast portal, which may be null.
    p.rtcStack = env.makeRtcStack ? env.makeRtcStack()
                                  : std::make_unique<GstRtcStack>(GstRtcSettings::fromEnvironment(env.backend.baseUrl), env.screenCast);
    p.watchFloat = std::make_unique<WatchFloat>(env.floatWindow);
    RoomParts roomParts;
    roomParts.backend = env.backend;
    roomParts.token = [auth = p.auth.get()] { return auth->token(); };
    roomParts.clock = &clock;
    roomParts.timers = &timers;
    roomParts.bridge = p.bridge.get();
    roomParts.stack = p.rtcStack.get();
    roomParts.openUrl = env.openUrl;
    p.watchCenter = std::make_unique<WatchCenter>(
        p.bridge.get(), [watchFloat = p.watchFloat.get()](bool on) { return watchFloat->set(on); }, makeRoomFactory(roomParts),
        [this]() -> QCoro::Task<void> {
            // A room runs in the ordinary window: the overlay would keep its controls from taking clicks.
            if (_parts->controller->mode() == CompanionMode::floating)
                _parts->floatAfterRoom = true;
            // The mode was read above, before these two calls may change it; afterwards it would
            // no longer tell where the app came from.
            co_await _parts->openApp();
            _parts->controller->toWindow();
        },
        *p.state, clock);
    _services.watchCenter = p.watchCenter.get();
    _services.animations = env.animations;
    QObject::connect(p.watchCenter.get(), &WatchCenter::changed, p.controller.get(), [this] {
        // This signal also comes while a room is running, and a room begun from the ordinary
        // window leaves the flag false. In both cases there is nothing to put back. Clearing the
        // flag below makes the return happen once for a room.
        if (!_parts->floatAfterRoom || _parts->watchCenter->room())
            return;
        // The room is over: the app goes back onto the desktop as it was, a panel among the friends.
        _parts->floatAfterRoom = false;
        _parts->controller->openApp();
    });
}

void AppStartup::_runRootView()
{
    _step = QStringLiteral("root view");
    // The last service to be filled in, and it has to be there before the root view is given the
    // set.
    _services.quit = [this] { return quitAction(); };
    if (_environment.runRootView)
        _environment.runRootView(_services);
}

QCoro::Task<void> AppStartup::_startCompanion()
{
    Parts &p = *_parts;
    AppState &state = *p.state;
    DevicePrefs &devicePrefs = *p.devicePrefs;
    _step = QStringLiteral("companion controller");
    co_await p.controller->init();
    _step = QStringLiteral("tray start");
    SystemTray::Callbacks callbacks;
    callbacks.people = [&state] {
        QList<QPair<QString, QString>> people;
        // Gives all friends; the tray itself cuts the list to the number it shows.
        for (const Profile &profile : state.friends())
            people.append({profile.id(), state.displayName(profile)});
        return people;
    };
    callbacks.open = [this] { return _parts->controller->openApp(); };
    callbacks.openZorli = [this] {
        // As the overlay, the app has the controller open the chat; in the ordinary window the
        // navigation goes to its section.
        if (_parts->controller->mode() == CompanionMode::floating)
            _parts->controller->setZorliOpen(true);
        else
            _parts->nav->go(Section::zorli);
    };
    callbacks.quit = [this] { return quitAction(); };
    callbacks.sendToPerson = [this](const QString &personId, const QString &gestureId) {
        AppState &state = *_parts->state;
        const std::optional<Profile> person = state.personById(personId);
        const std::optional<Gesture> gesture = _parts->catalogue.gesture(gestureId);
        // The menu may be older than the state: when the person is no longer found, or the gesture
        // is unknown, nothing is sent.
        if (person && gesture)
            state.send(*person, *gesture);
    };
    callbacks.toggleZorli = [this] {
        ZorliStore &zorli = *_parts->zorli;
        // When the assistant is about to be turned off, its chat is closed first; turning it on
        // opens nothing.
        if (zorli.enabled())
            _parts->controller->setZorliOpen(false);
        zorli.setEnabled(!zorli.enabled());
    };
    callbacks.toggleWorkMode = [&devicePrefs] {
        devicePrefs.update(devicePrefs.settings().copyWith({.workMode = !devicePrefs.settings().workMode()}));
    };
    callbacks.zorliEnabled = [this] { return _parts->zorli->enabled(); };
    callbacks.workMode = [&devicePrefs] { return devicePrefs.settings().workMode(); };
    // The controller learns whether the icon came up. minimiseHook() asks for this later and
    // leaves the window minimised when there is no icon.
    p.controller->setTrayUp(co_await p.tray->start(std::move(callbacks)));
    // These signals also come for changes the menu does not show; refresh() compares its signature
    // and drops those. The connections are made after start(), which has stored the callbacks that
    // refresh() reads.
    const auto refreshTray = [tray = p.tray.get()] { tray->refresh(); };
    QObject::connect(&devicePrefs, &DevicePrefs::changed, p.tray.get(), refreshTray);
    QObject::connect(&state, &AppState::changed, p.tray.get(), refreshTray);
    QObject::connect(p.zorli.get(), &ZorliStore::changed, p.tray.get(), refreshTray);
}

void AppStartup::_listenToWindow()
{
    _step = QStringLiteral("window hooks");
    // The functions are matched to the fields of Hooks by position: close, reopen, deactivated,
    // minimise. Three of them have the same type, so a swap would still compile. The tasks of the
    // coroutine hooks are not awaited here and run on by themselves.
    _parts->windowHooks->listenForClose(_environment.window, _environment.messenger, WindowHooks::Hooks{
        [this] { closeHook(); },
        [this](bool flag) { reopenHook(flag); },
        [this] { deactivatedHook(); },
        [this] { minimiseHook(); },
    });
    // Here the task is handed back, so the one who ends the app can wait until it completes.
    if (_environment.listenForExit)
        _environment.listenForExit([this] { return exitRequestHook(); });
}

QCoro::Task<void> AppStartup::_startSession()
{
    _step = QStringLiteral("session");
    AppState &state = *_parts->state;
    co_await state.start();
    // Goes the same way as a user closing the window, but without the quit that closeHook() adds
    // when the controller refuses. It needs a signed-in session, so the sign-in view stays in the
    // ordinary window.
    if (state.phase() == Phase::ready && _parts->devicePrefs->settings().floatOnStart())
        co_await _parts->controller->closeRequested();
}

// In the ready phase the controller decides whether the window can be put away. A false answer
// from it, or any other phase, such as before sign-in, makes closing the window quit the app.
QCoro::Task<void> AppStartup::closeHook()
{
    // Kept apart from the condition: GCC 12 mishandles co_await inside a short-circuit expression.
    bool hidden = false;
    if (_parts->state->phase() == Phase::ready)
        hidden = co_await _parts->controller->closeRequested();
    if (!hidden)
        co_await quitAction();
}

// Treats minimising the ordinary window as closing it, yet does not quit when the controller
// refuses, since the answer is not used. If one of the three conditions fails, the window simply
// stays minimised.
QCoro::Task<void> AppStartup::minimiseHook()
{
    CompanionController &controller = *_parts->controller;
    if (_parts->state->phase() == Phase::ready && controller.mode() == CompanionMode::normal && controller.trayUp())
        co_await controller.closeRequested();
}

QCoro::Task<void> AppStartup::reopenHook(bool flag)
{
    // Acts only while the app is the overlay. WindowHooks passes false here, so in practice the
    // mode decides.
    if (_parts->controller->mode() == CompanionMode::floating && !flag)
        co_await _parts->controller->openApp();
}

void AppStartup::deactivatedHook()
{
    // The window losing the keyboard it never had in its new form is the change of form itself;
    // and word of a loss that comes once the app has the keyboard again is stale.
    if (_environment.window &&
        (!_environment.window->focusedSinceFormChange() || _environment.window->hasKeyboardNow()))
        return;
    _log(QStringLiteral("another app came to the front"));
    // Reached without any test when there is no window, as both questions above need one.
    _parts->controller->closePanel();
}

// Only takes the account offline and leaves the ending to whoever asked for it; quitAction() does
// both.
QCoro::Task<void> AppStartup::exitRequestHook()
{
    co_await _parts->state->goOffline();
}

QCoro::Task<void> AppStartup::quitAction()
{
    // Goes first, while the event loop still runs. quitApp() asks that loop to end, after which a
    // reply could no longer be waited for.
    co_await _parts->state->goOffline();
    co_await WindowHooks::quitApp(_environment.window);
}

} // namespace zq
