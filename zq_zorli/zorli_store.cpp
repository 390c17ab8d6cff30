/*
 * Runs the assistant's chat for the signed-in account. A typed line enters through `handle`, which
 * parses it and either answers with a fixed line, passes a message to a friend, or goes through
 * `_ask` or `_draft` to `_reply`, where `_request` gathers the settings, key or token and chat
 * turns for the provider call. Results land in `_messages` through `_append`, and `_saved` then
 * stores the list and tells the listeners. Because the object can go away or the account can
 * change during a `co_await`, coroutines take a lifetime token beforehand and check it before
 * touching members again. `_replyEpoch` does the same for replies that were cancelled while under
 * way.
 */
#include "zq_zorli/zorli_store.h"

#include "zq_api/failure.h"
#include "zq_core/text.h"
#include "zq_zorli/zorli_error.h"
#include "zq_zorli/zorli_log.h"

#include <QRandomGenerator>

#include <exception>

namespace zq {

namespace {

// The names under which choices outlive a run: `connect`, `connectHosted`, `disconnect`, `setMode`
// and `setEnabled` write them and `_loadSettings` reads them back. A changed string makes earlier
// stored choices unreadable.
const QString providerKey = QStringLiteral("zorli.provider");
const QString modelKey = QStringLiteral("zorli.model");
const QString modeKey = QStringLiteral("zorli.mode");
const QString enabledKey = QStringLiteral("zorli.enabled");

// The message of a failed send to a friend.
QString failureText(const std::exception_ptr &error)
{
    // Rethrowing is how the type behind the pointer is recovered. The pointer must not be null,
    // since `std::rethrow_exception` has no defined result for that; callers pass one only after a
    // catch. The two specific types stand before `std::exception` so that its handler can't take
    // them first, and anything else falls through to the general sentence.
    try {
        std::rethrow_exception(error);
    } catch (const ZqFailure &failure) {
        return failure.message();
    } catch (const ZorliError &failure) {
        return failure.message();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
    }
    return QStringLiteral("Something went wrong. Please try again.");
}

} // namespace

// Rules, settings, vault and memory are kept as references, so their owner must keep them alive
// longer than the store. Only the callbacks are moved out of `parts`; `_parser` is built from the
// same rules object.
ZorliStore::ZorliStore(Parts parts, QObject *parent)
    : QObject(parent)
    , _rules(parts.rules)
    , _settings(parts.settings)
    , _vault(parts.vault)
    , _memory(parts.memory)
    , _friends(std::move(parts.friends))
    , _accountId(std::move(parts.accountId))
    , _userName(std::move(parts.userName))
    , _send(std::move(parts.send))
    , _token(std::move(parts.token))
    , _run(std::move(parts.run))
    , _parser(parts.rules)
{
    // The preference-backed settings answer at once, so the values stand when construction ends.
    _loadSettings();
}

ZorliStore::~ZorliStore()
{
    // From here tokens handed out earlier report the store as gone, so a suspended coroutine that
    // checks its token on resuming leaves without reading destroyed members.
    _lifetime.end();
}

QCoro::Task<void> ZorliStore::_loadSettings()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    const std::optional<QString> provider = co_await _settings.get(providerKey);
    const std::optional<QString> model = co_await _settings.get(modelKey);
    const std::optional<QString> mode = co_await _settings.get(modeKey);
    const std::optional<QString> enabled = co_await _settings.get(enabledKey);
    if (!alive.alive())
        co_return;
    // A missing provider leaves the store not set up.
    _providerKind = provider ? kindFromName(*provider) : std::nullopt;
    // A stored model wins over the provider's default; with neither model nor provider the name
    // stays empty and `_request` picks a default later.
    if (model)
        _model = *model;
    else if (_providerKind)
        _model = kindDefaultModel(*_providerKind);
    else
        _model.clear();
    // An unset or unknown mode name falls back to chat instead of failing.
    _mode = mode ? modeFromName(*mode).value_or(ZorliMode::chat) : ZorliMode::chat;
    // Only the exact text "false" switches the assistant off, so a first start with nothing stored
    // is on.
    _enabled = !(enabled && *enabled == QLatin1String("false"));
}

// The hosted provider needs no key of the user's own, so `_hasKey` counts only for the other
// kinds. `_request` tests the same condition before it builds a request; keep the two in step.
bool ZorliStore::isSetUp() const
{
    if (!_providerKind)
        return false;
    if (*_providerKind == ZorliProviderKind::hosted)
        return true;
    return _hasKey;
}

QCoro::Task<void> ZorliStore::init()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    // `_loadSettings` restores the provider but not whether its key is still in the vault, so that
    // is looked up here. Until then an own-key provider counts as not set up.
    if (_providerKind && *_providerKind != ZorliProviderKind::hosted) {
        const std::optional<QString> key = co_await _vault.load(*_providerKind);
        if (!alive.alive())
            co_return;
        _hasKey = key.has_value();
    }
    // Forced, because `_loadedAccount` starts empty: with nobody signed in, an unforced reload
    // would see no change and return without telling the listeners.
    co_await reload(true);
}

QCoro::Task<void> ZorliStore::reload(bool force)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    const std::optional<QString> account = _accountId();
    if (!force && account == _loadedAccount)
        co_return;
    // Set before the load suspends, so that a second reload can be recognised below. The old lines
    // are dropped at once, which keeps one account's chat from being shown or saved under another.
    _loadedAccount = account;
    _messages.clear();
    if (account) {
        QList<ZorliMessage> stored = co_await _memory.load(*account);
        if (!alive.alive())
            co_return;
        // Another account may have signed in meanwhile; its own reload fills the list.
        if (_loadedAccount != account)
            co_return;
        // Keeps the newest lines: 45 stored lines with a limit of 40 give `mid(5)`, dropping the
        // five oldest.
        if (stored.size() > keptLines)
            stored = stored.mid(stored.size() - keptLines);
        _messages = stored;
    }
    _changed();
}

// Takes one typed line to its outcome. Input is dropped silently while the assistant is off or
// busy. In each branch the user's line is appended and saved before the slower work starts, so it
// shows at once and is already in `_messages` when `_request` collects the turns.
QCoro::Task<void> ZorliStore::handle(QString input)
{
    if (!_enabled || _busy)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    // Not forced, so this costs nothing for the same account, but a switched account gets its own
    // history before the new line is appended to it.
    co_await reload();
    if (!alive.alive())
        co_return;
    const QString text = utf16Cut(input.trimmed(), _rules.maxChars());
    const ZorliIntent intent = _parser.parse(text, _friends());

    if (const auto *problem = std::get_if<ProblemIntent>(&intent)) {
        // An empty line still gets the problem's message, but no empty user line goes into the
        // history.
        if (!text.isEmpty())
            _append(QStringLiteral("user"), text);
        _append(QStringLiteral("zorli"), problem->message);
        co_await _saved();
    } else if (const auto *ask = std::get_if<AskIntent>(&intent)) {
        _append(QStringLiteral("user"), ask->text);
        co_await _saved();
        co_await _ask(ask->text);
    } else if (const auto *draft = std::get_if<DraftIntent>(&intent)) {
        _append(QStringLiteral("user"), text);
        co_await _saved();
        co_await _draft(draft->friendToWrite);
    } else if (const auto *direct = std::get_if<DirectIntent>(&intent)) {
        const ZorliFriend person = direct->friendToWrite;
        const QString message = direct->message;
        _append(QStringLiteral("user"),
                QStringLiteral("@") + ZorliMention::firstWord(person.displayName) + QLatin1Char(' ') + message);
        co_await _saved();
        // A `co_await` is not allowed inside a catch handler, so the failure is carried out of it
        // and the note is appended and saved afterwards.
        std::exception_ptr failure;
        try {
            co_await _send(person.id, message);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive.alive())
            co_return;
        if (failure)
            qCWarning(zqZorli).noquote() << "zorli: the message to a friend was not sent:" << failureText(failure);
        if (failure)
            _append(QStringLiteral("note"), failureText(failure));
        else
            _append(QStringLiteral("note"), QStringLiteral("Sent to ") + person.displayName + QStringLiteral(" ✓"));
        co_await _saved();
    } else if (const auto *command = std::get_if<CommandIntent>(&intent)) {
        const ZorliMode mode = command->mode;
        const QString rest = command->text;
        // Awaited before `_ask`, since `_request` reads `_mode`: text typed after the command is
        // answered in the new mode.
        co_await setMode(mode);
        // With text after the command, only that text is kept as the user's line and answered. A
        // bare command gets a fixed confirmation and no provider call.
        if (!rest.isEmpty()) {
            _append(QStringLiteral("user"), rest);
            co_await _saved();
            co_await _ask(rest);
        } else {
            _append(QStringLiteral("user"), text);
            co_await _saved();
            _append(QStringLiteral("zorli"), mode == ZorliMode::chat
                                                 ? QStringLiteral("Back to normal chat! 🐾")
                                                 : modeLabel(mode) + QStringLiteral(" on! ") + modeDescription(mode) +
                                                       QStringLiteral(" 💗 Tell me what's happening."));
            co_await _saved();
        }
    } else if (std::holds_alternative<HelpIntent>(intent)) {
        _append(QStringLiteral("user"), text);
        co_await _saved();
        _append(QStringLiteral("zorli"),
                      QStringLiteral("I can chat, give friend or couple advice, and send messages! Try @vuno hi to message a "
                                     "friend, /bf-advice or /gf-advice for couple advice, or ask me anything cute 🐾"));
        co_await _saved();
    }
}

QCoro::Task<void> ZorliStore::_ask(QString text)
{
    // Guard rails answer without a model.
    if (_rules.isCrisis(text)) {
        _append(QStringLiteral("zorli"), _rules.crisis());
        co_await _saved();
        co_return;
    }
    if (_rules.isOffTopic(text)) {
        _append(QStringLiteral("zorli"), _rules.topic());
        co_await _saved();
        co_return;
    }
    if (_rules.isSecretProbe(text)) {
        _append(QStringLiteral("zorli"), _rules.secret());
        co_await _saved();
        co_return;
    }
    const std::optional<ZorliFriend> nobody;
    co_await _reply(false, nobody);
}

QCoro::Task<void> ZorliStore::_draft(ZorliFriend friendToWrite)
{
    co_await _reply(true, friendToWrite);
}

// Fetches one reply and appends it as a chat line or, with a friend given, as an open draft. A
// `ZorliError` becomes a note in the chat; any other exception is rethrown to the caller, but only
// after `_busy` is cleared, so a failure doesn't leave the store refusing input.
QCoro::Task<void> ZorliStore::_reply(bool draft, std::optional<ZorliFriend> friendToWrite)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    // `disconnect`, `clearMemory` and switching off raise `_replyEpoch`. If it was 3 here and is 4
    // when the answer arrives, the answer is dropped instead of landing in a cleared or
    // disconnected chat.
    const int epoch = _replyEpoch;
    _busy = true;
    _changed();
    std::optional<QString> note;
    std::exception_ptr other;
    try {
        const QString to = friendToWrite ? ZorliMention::firstWord(friendToWrite->displayName) : QString();
        const ZorliRequest request = co_await _request(draft, to);
        const ZorliReply reply = co_await _run(request);
        // Leaves without clearing `_busy`: whoever raised the epoch has cleared it already, and by
        // now it may belong to a newer reply.
        if (!alive.alive() || epoch != _replyEpoch)
            co_return;
        // A reply that carries no count leaves the last known one standing.
        if (reply.remaining)
            _remaining = reply.remaining;
        if (draft) {
            const QString text =
                utf16Cut(ZorliRules::clean(reply.text, _rules.draftWordLimit()), _rules.directLimit());
            _append(QStringLiteral("zorli"), text, friendToWrite);
            co_await _saved();
        } else {
            _append(QStringLiteral("zorli"), ZorliRules::clean(reply.text, _rules.wordLimit()));
            co_await _saved();
        }
    } catch (const ZorliError &error) {
        note = error.message();
    } catch (...) {
        other = std::current_exception();
    }
    // Checked again because a failed call skips the check inside the try block. A cancelled
    // reply's error is dropped here, so no note appears for it.
    if (!alive.alive() || epoch != _replyEpoch)
        co_return;
    if (note) {
        // Saving the note can fail too; catching that lets the lines below clear `_busy` before
        // the exception goes on.
        try {
            _append(QStringLiteral("note"), *note);
            co_await _saved();
        } catch (...) {
            other = std::current_exception();
        }
        if (!alive.alive() || epoch != _replyEpoch)
            co_return;
    }
    _busy = false;
    _changed();
    if (other)
        std::rethrow_exception(other);
}

QCoro::Task<ZorliRequest> ZorliStore::_request(bool draft, QString to)
{
    // The throw surfaces at the `co_await` in `_reply`, which turns it into a note, so an
    // assistant that isn't set up answers with that text.
    if (!_providerKind || (*_providerKind != ZorliProviderKind::hosted && !_hasKey))
        throw ZorliError(notSetUp());
    const ZorliProviderKind kind = *_providerKind;
    ZorliRequest request;
    request.kind = kind;
    if (kind == ZorliProviderKind::hosted)
        request.token = co_await _token();
    request.name = utf16Cut(_userName(), 32);
    request.model = _model.isEmpty() ? kindDefaultModel(kind) : _model;
    if (kind != ZorliProviderKind::hosted)
        request.key = co_await _vault.load(kind);
    request.mode = _mode;
    request.draft = draft;
    request.to = to;
    // Collected last, after the token or key was awaited, so the turns reflect the history as it
    // stands when the request is complete.
    request.turns = _turns();
    co_return request;
}

// Turns the history into model turns, leaving out notes and drafts. Roles need not alternate in
// the result: a message to a friend followed by its note and then a question gives two user turns
// in a row.
QList<ZorliTurn> ZorliStore::_turns() const
{
    QList<ZorliTurn> turns;
    for (const ZorliMessage &message : _messages) {
        if (message.role == QLatin1String("user"))
            turns << ZorliTurn{QStringLiteral("user"), message.text};
        else if (message.role == QLatin1String("zorli") && !message.isDraft())
            turns << ZorliTurn{QStringLiteral("assistant"), message.text};
    }
    return turns;
}

ZorliMessage ZorliStore::_append(const QString &role, const QString &text, const std::optional<ZorliFriend> &draftFor)
{
    ZorliMessage message;
    message.id = _id();
    message.role = role;
    message.text = text;
    message.date = QDateTime::currentDateTime();
    // A friend makes the line a draft. "open" is the state `_draftById` looks for; `sendDraft` and
    // `discardDraft` move it on to "sent" or "discarded".
    if (draftFor) {
        message.draftTo = draftFor->id;
        message.draftToName = draftFor->displayName;
        message.draftState = QStringLiteral("open");
    }
    _messages << message;
    return message;
}

QCoro::Task<void> ZorliStore::_saved()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await _persist();
    if (alive.alive())
        _changed();
}

// Stores the history without telling the listeners, which `_saved` adds. The cut comes before the
// account check, so the list in memory stays bounded while nobody is signed in too; 41 lines
// become the last 40.
QCoro::Task<void> ZorliStore::_persist()
{
    if (_messages.size() > keptLines)
        _messages = _messages.mid(_messages.size() - keptLines);
    if (_loadedAccount)
        co_await _memory.save(*_loadedAccount, _messages);
}

QString ZorliStore::_id()
{
    static const char digits[] = "0123456789abcdef";
    QString id;
    // Twelve hex digits give 48 random bits. Uniqueness rests on chance alone; nothing compares
    // the new id with those in the list.
    for (int i = 0; i < 12; ++i)
        id += QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]);
    return id;
}

void ZorliStore::_changed()
{
    // Iterates over a copy, so a listener may add or remove listeners while it runs. One removed
    // during the pass is still called in that pass.
    const auto listeners = _listeners;
    for (const auto &[id, listener] : listeners)
        listener();
    emit changed();
}

ZorliStore::ListenerId ZorliStore::addListener(std::function<void()> listener)
{
    const ListenerId id = _nextListener++;
    _listeners.emplace(id, std::move(listener));
    return id;
}

void ZorliStore::removeListener(ListenerId id)
{
    _listeners.erase(id);
}

// The pointer points into `_messages` and holds only until the list changes. Don't keep it across
// a `co_await`; look the line up again by id.
ZorliMessage *ZorliStore::_lineById(const QString &id)
{
    for (ZorliMessage &message : _messages) {
        if (message.id == id)
            return &message;
    }
    return nullptr;
}

// Gives null for drafts already sent or discarded, which is what stops them from being sent or
// edited again.
ZorliMessage *ZorliStore::_draftById(const QString &id)
{
    ZorliMessage *message = _lineById(id);
    return message && message->draftState == QLatin1String("open") ? message : nullptr;
}

QCoro::Task<void> ZorliStore::sendDraft(QString id)
{
    ZorliMessage *draft = _draftById(id);
    if (!draft || !draft->draftTo || draft->text.trimmed().isEmpty())
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    // Copied out before the first suspension, because the list may be trimmed or replaced
    // meanwhile and `draft` would then dangle.
    const QString friendId = *draft->draftTo;
    const QString text = draft->text;
    const QString name = draft->draftToName.value_or(QStringLiteral("your friend"));
    // Marked as sent before the sending starts, so a second call during the wait finds no open
    // draft and can't send it twice. A failure opens it again below.
    draft->draftState = QStringLiteral("sent");
    co_await _persist();
    if (!alive.alive())
        co_return;
    _changed();
    std::exception_ptr failure;
    try {
        co_await _send(friendId, text);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.alive())
        co_return;
    if (failure)
        qCWarning(zqZorli).noquote() << "zorli: the draft to a friend was not sent:" << failureText(failure);
    if (!failure) {
        _append(QStringLiteral("note"), QStringLiteral("Sent to ") + name + QStringLiteral(" ✓"));
        co_await _saved();
        co_return;
    }
    // Looked up with `_lineById`, as `_draftById` would skip a line that is no longer open. The
    // line may also be gone by now, in which case only the note is added.
    if (ZorliMessage *line = _lineById(id))
        line->draftState = QStringLiteral("open");
    _append(QStringLiteral("note"), failureText(failure));
    co_await _saved();
}

QCoro::Task<void> ZorliStore::discardDraft(QString id)
{
    ZorliMessage *draft = _draftById(id);
    if (!draft)
        co_return;
    draft->draftState = QStringLiteral("discarded");
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await _persist();
    if (alive.alive())
        _changed();
}

void ZorliStore::updateDraft(const QString &id, const QString &text)
{
    ZorliMessage *draft = _draftById(id);
    if (!draft)
        return;
    draft->text = utf16Cut(text, _rules.directLimit());
    // The editing view already shows the text: save without telling anyone.
    _persist();
}

// Nothing of the current setup changes until the test request has succeeded and the vault has
// taken the key. Returns false with a text in `_status` when the key is refused or can't be kept;
// an unexpected exception is rethrown after `_busy` is cleared.
QCoro::Task<bool> ZorliStore::connect(ZorliProviderKind kind, QString key, QString model)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    key = key.trimmed();
    model = model.trimmed();
    if (model.isEmpty())
        model = kindDefaultModel(kind);
    static const QRegularExpression space(QStringLiteral("\\s"));
    // Space around the key was trimmed above, so only space within it is refused here. A key of 11
    // characters is refused and one of 12 goes on to the test. The hosted kind has no key to test
    // and belongs to `connectHosted`.
    if (kind == ZorliProviderKind::hosted || key.size() < 12 || key.contains(space)) {
        _status = QStringLiteral("Paste the whole key (no spaces).");
        _changed();
        co_return false;
    }
    _busy = true;
    _status = QStringLiteral("Testing your key…");
    _changed();
    ZorliRequest test;
    test.kind = kind;
    test.model = model;
    test.key = key;
    test.mode = ZorliMode::chat;
    test.turns = {ZorliTurn{QStringLiteral("user"), QStringLiteral("Say hi in three words.")}};
    std::optional<QString> refused;
    std::exception_ptr other;
    try {
        co_await _run(test);
    } catch (const ZorliError &error) {
        refused = error.message();
    } catch (...) {
        other = std::current_exception();
    }
    if (!alive.alive())
        co_return false;
    if (refused || other) {
        _status = refused.value_or(QString());
        _busy = false;
        _changed();
        if (other)
            std::rethrow_exception(other);
        co_return false;
    }
    bool saved = true;
    try {
        // Saved before the members change, so a failing vault leaves the earlier provider in use.
        co_await _vault.save(key, kind);
    } catch (...) {
        qCWarning(zqZorli).noquote() << "zorli: the key could not be kept:" << failureText(std::current_exception());
        saved = false;
    }
    if (!alive.alive())
        co_return false;
    if (!saved) {
        // The earlier provider, model and key stay as they were.
        _status = keyNotSaved();
        _busy = false;
        _changed();
        co_return false;
    }
    _providerKind = kind;
    _model = model;
    _hasKey = true;
    _status.clear();
    const QString kindText = kindName(kind);
    co_await _settings.set(providerKey, kindText);
    co_await _settings.set(modelKey, model);
    // Cleared before the reload, whose notification then already shows the store as idle.
    _busy = false;
    co_await reload(true);
    if (!alive.alive())
        co_return true;
    _changed();
    co_return true;
}

QCoro::Task<void> ZorliStore::connectHosted()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    _providerKind = ZorliProviderKind::hosted;
    // An empty model makes `_request` use the hosted default, and removing the stored name gives
    // the same result after a restart.
    _model.clear();
    const QString hostedName = kindName(ZorliProviderKind::hosted);
    co_await _settings.set(providerKey, hostedName);
    co_await _settings.remove(modelKey);
    _status.clear();
    co_await reload(true);
    if (alive.alive())
        _changed();
}

QCoro::Task<void> ZorliStore::disconnect()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    // Drops a reply still under way. The members are reset and announced before the slower
    // removals, so the store counts as not set up at once.
    ++_replyEpoch;
    _busy = false;
    // Kept aside because the member is reset on the next line, while the vault needs the kind to
    // remove the right key.
    const std::optional<ZorliProviderKind> kind = _providerKind;
    _providerKind.reset();
    _model.clear();
    _remaining.reset();
    _hasKey = false;
    _changed();
    co_await _settings.remove(providerKey);
    co_await _settings.remove(modelKey);
    if (kind && *kind != ZorliProviderKind::hosted)
        co_await _vault.remove(*kind);
    if (alive.alive())
        _changed();
}

QCoro::Task<void> ZorliStore::setMode(ZorliMode mode)
{
    _mode = mode;
    const LifetimeGuard::Token alive = _lifetime.token();
    const QString name = modeName(mode);
    co_await _settings.set(modeKey, name);
    if (alive.alive())
        _changed();
}

QCoro::Task<void> ZorliStore::setEnabled(bool on)
{
    if (on == _enabled)
        co_return;
    _enabled = on;
    if (!on) {
        // Switching off also cancels a reply under way; raising the epoch and clearing `_busy`
        // belong together, since the cancelled `_reply` won't clear it.
        ++_replyEpoch;
        _busy = false;
    }
    const LifetimeGuard::Token alive = _lifetime.token();
    const QString value = on ? QStringLiteral("true") : QStringLiteral("false");
    co_await _settings.set(enabledKey, value);
    if (alive.alive())
        _changed();
}

QCoro::Task<void> ZorliStore::clearMemory()
{
    // Without the new epoch, a reply under way would append itself to the emptied history and save
    // it again.
    ++_replyEpoch;
    _busy = false;
    _messages.clear();
    _changed();
    if (_loadedAccount)
        co_await _memory.clear(*_loadedAccount);
}

} // namespace zq
