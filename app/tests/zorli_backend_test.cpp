// The assistant end to end: a signed-in AppState, the real local backend's free Zorli and relay,
// and the chat page the user types into.

#include "state_test_support.h"

#include "app/tests/app_on_backend.h"
#include "app/zorli/views/zorli_chat.h"
#include "app/zorli/views/zorli_screen.h"
#include "app/zorli/zorli_friends.h"
#include "zq_core/prefs.h"
#include "zq_core/timers.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/real_time.h"
#include "zq_testing/screen_harness.h"
#include "zq_testing/test_paths.h"
#include "zq_zorli/prefs_chat.h"
#include "zq_zorli/prefs_settings.h"
#include "zq_zorli/secure_vault.h"
#include "zq_zorli/zorli_listenable.h"
#include "zq_zorli/zorli_providers.h"
#include "zq_zorli/zorli_store.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;
using namespace zq::statetest;

namespace {

using zq::testing::realClock;
using zq::testing::realTimers;

// Reads the rules from the source tree, so the test needs no copy of them beside its binary.
QString rulesText()
{
    QFile file(QDir(sourceDir()).filePath("assets/shared/zorli.json"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// One signed-in computer with the assistant wired as start-up wires it.
class Assistant {
public:
    // The clients counter goes to the relay factory, and the tests wait for it to reach zero after
    // this object is gone. The initialisers depend on the order in which the members are declared
    // further down, not on their order here.
    Assistant(LocalBackend &backend, std::shared_ptr<int> clients)
        : config(BackendConfig::at(backend.baseUrl(), backend.publishableKey())), sessions(secrets),
          auth(config, sessions, realClock(), realTimers()), rules(ZorliRules::fromJson(rulesText())),
          providers(rules, config.zorli(), network, realTimers()), settings(prefs), vault(secrets), chat(prefs)
    {
        state = std::make_unique<AppState>(auth, Catalogue::loadDefault(),
                                           testRelayFactory(config, realClock(), realTimers(), clients), realClock(),
                                           realTimers());
        // The store's callbacks hold a reference to the AppState itself, not to the pointer that
        // owns it. The state must therefore never be replaced while the store lives.
        AppState &s = *state;
        store = std::make_unique<ZorliStore>(ZorliStore::Parts{
            .rules = rules,
            .settings = settings,
            .vault = vault,
            .memory = chat,
            .friends = [&s] { return zorliFriends(s); },
            .accountId = [&s]() -> std::optional<QString> {
                // Until the first snapshot there is no account to name, and the store gets nullopt
                // instead of an empty id.
                if (!s.snapshot())
                    return std::nullopt;
                return s.snapshot()->profile.id();
            },
            .userName = [&s] { return s.snapshot() ? s.snapshot()->profile.name() : QString(); },
            .send = [&s](QString id, QString text) { return s.sendPlain(id, text); },
            .token = [this] { return auth.token(); },
            .run = [this](ZorliRequest request) { return providers.run(std::move(request)); },
        });
        listenable = std::make_unique<ZorliListenable>(*store);
        // The store is the context object of the connection, so Qt drops it when the store is
        // destroyed and a later change cannot reach a null pointer.
        QObject::connect(state.get(), &AppState::changed, store.get(), [this] { store->reload(); });
    }

    ~Assistant()
    {
        // Users go before what they use: the screen refers to the listenable, the listenable to
        // the store, and the store's callbacks to the state. The plain members they all lean on
        // are destroyed only after this body.
        screen.reset();
        listenable.reset();
        store.reset();
        state.reset();
    }

    // Signs in first, because the store asks the state for account and token, then loads the
    // store, connects the hosted service and only then builds the screen. Call it once before
    // type() or header(), which use the screen. A failing ASSERT leaves just this function, not
    // the test that called it.
    void signIn(const TestUser &user)
    {
        runTask(state->start());
        ASSERT_TRUE(runTask(state->signIn(user.email, user.password)));
        ASSERT_EQ(state->phase(), Phase::ready);
        runTask(store->init());
        runTask(store->connectHosted());
        screen = std::make_unique<ZorliScreen>(*listenable, [this] { return zorliFriends(*state); });
        screen->resize(560, 700);
        ScreenHarness::settle(screen.get());
    }

    // Types a line into the chat page and waits until the store is done with it.
    void type(const QString &text)
    {
        QLineEdit *input = screen->chat()->input();
        input->setText(text);
        // Counted before the key press, since the question itself adds a message. With four
        // messages here the wait below ends at six: the typed line and its answer. Checking busy()
        // alone would not do, as it is also false before any work has begun.
        const qsizetype before = store->messages().size();
        QTest::keyClick(input, Qt::Key_Return);
        ASSERT_TRUE(until([&] { return !store->busy() && store->messages().size() >= before + 2; })) << text.toStdString();
        ScreenHarness::settle(screen.get());
    }

    // Finds the label by its accessible name. Without such a label the result is an empty string,
    // so a comparison fails instead of dereferencing null.
    QString header() const
    {
        for (QLabel *label : screen->findChildren<QLabel *>())
            if (label->accessibleName() == "mode and allowance")
                return label->text();
        return {};
    }

    // Construction follows this order: config, secrets and sessions must exist before auth, and
    // rules and network before providers. Moving a member can hand a constructor an object that is
    // not built yet.
    BackendConfig config;
    // Shared by the session store and the vault, just as prefs below is shared by settings and
    // chat.
    MemorySecureStore secrets;
    MemoryPrefs prefs;
    SecureSessionStore sessions;
    AccountAuth auth;
    QNetworkAccessManager network;
    ZorliRules rules;
    ZorliProviders providers;
    PrefsSettings settings;
    SecureVault vault;
    PrefsChat chat;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ZorliStore> store;
    std::unique_ptr<ZorliListenable> listenable;
    std::unique_ptr<ZorliScreen> screen;
};

// The moments B's sync shows from A: gesture and text.
QStringList momentsFor(LocalBackend &backend, const TestUser &b)
{
    QStringList out;
    // Asks the relay directly as B, so the check doesn't depend on what A's client believes it has
    // sent.
    const HttpResult sync = backend.relay(b, "GET", "v2/sync");
    for (const QJsonValue moment : sync.json["moments"].toArray())
        out << moment["gesture"].toString() + ": " + moment["text"].toString();
    return out;
}

} // namespace

TEST(ZorliEndToEnd, FreeZorliAnswersAndMessagesReachTheFriend)
{
    // Shared ownership lets the counter outlive the Assistant, which ends with the inner scope
    // while the test still reads the count.
    auto clients = std::make_shared<int>(0);
    ScreenHarness::useFixedFonts();
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser("Ada");
    const TestUser bo = backend.createRegisteredUser("Bo");
    backend.makeFriends(ada, bo);
    {
        Assistant a(backend, clients);
        a.signIn(ada);
        a.type("how do I cheer up a friend?");
        const ZorliMessage reply = a.store->messages().last();
        EXPECT_EQ(reply.role, "zorli");
        EXPECT_TRUE(reply.text.startsWith("Hi Ada! Send a silly gesture")) << reply.text.toStdString();
        EXPECT_EQ(a.header(), "Chat · 49 messages left today");

        a.type("@Bo hi");
        EXPECT_EQ(a.store->messages().last().text, "Sent to Bo ✓");
        // The mention picks the recipient and is not part of the text: "@Bo hi" arrives as "hi",
        // with the gesture "wave".
        EXPECT_TRUE(momentsFor(backend, bo).contains("wave: hi"));

        a.type("what should I tell @Bo for her birthday?");
        const ZorliMessage draft = a.store->messages().last();
        ASSERT_TRUE(draft.isDraft());
        // Asking for words only produces an open draft; the message goes out through the sendDraft
        // call below.
        EXPECT_EQ(draft.draftState, "open");
        EXPECT_TRUE(draft.text.contains("Happy birthday, Bo")) << draft.text.toStdString();
        runTask(a.store->sendDraft(draft.id));
        EXPECT_EQ(a.store->messages().last().text, "Sent to Bo ✓");
        EXPECT_TRUE(momentsFor(backend, bo).contains("wave: " + draft.text));
        ScreenHarness("zorli", "end_to_end").shoot(a.screen.get(), "chat");

        // A session the backend no longer knows: the hosted service's refusal, worded for Zorli.
        backend.auth("POST", "logout?scope=global", {}, a.auth.session()->accessToken);
        a.type("are you there?");
        EXPECT_EQ(a.store->messages().last().text, "Please sign in again to chat with Zorli.");
    }
    // Waits for the relay factory's counter to drop to zero while the backend still exists; the
    // backend is destroyed only at the end of the test.
    until([&] { return *clients == 0; });
}

TEST(ZorliEndToEnd, TheThirdQuestionOverAnAllowanceOfTwoIsANote)
{
    auto clients = std::make_shared<int>(0);
    LocalBackendOptions options;
    options.zorliAllowance = 2;
    LocalBackend backend(options);
    const TestUser ada = backend.createRegisteredUser("Ada");
    {
        Assistant a(backend, clients);
        a.signIn(ada);
        a.type("hello");
        a.type("hello again");
        // Each of the two questions used one message: 2, then 1, then 0.
        EXPECT_EQ(a.store->remaining(), 0);
        // The refused question still adds two messages, the typed line and the note, which is what
        // type() waits for.
        a.type("and again");
        EXPECT_EQ(a.store->messages().last().role, "note");
        EXPECT_EQ(a.store->messages().last().text, "You have used today's free Zorli messages. Come back tomorrow 🐾");
    }
    until([&] { return *clients == 0; });
}
