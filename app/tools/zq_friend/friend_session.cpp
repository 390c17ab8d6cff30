/*
 * Runs one account's commands against the relay. Each public command passes through `_signIn`,
 * directly or by way of `_snapshot`, before it touches `_relay`, which stays null until a password
 * sign-in has succeeded. Commands that name a friend or circle look it up in a fresh snapshot and
 * raise ZqFailure when nothing matches, before anything is sent. Results are written to `_out` and
 * flushed as the command ends, while `watch` flushes after each moment it prints.
 */
#include "friend_session.h"

#include "zq_api/backend_config.h"
#include "zq_api/failure.h"
#include "zq_core/ordered_json.h"
#include "zq_core/reminder_grammar.h"
#include "zq_core/text.h"
#include "zq_motion/character/look.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

namespace zq {

namespace {

// A fresh random UUID in upper case, with hyphens but no braces. The sending commands make a new
// one for every call.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Compares without regard to case, and an empty string matches nothing, not even another empty
// one. `_friend` depends on this: a person with no handle, e-mail or nickname must not match an
// empty search.
bool same(const QString &a, const QString &b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

FriendSession::FriendSession(Options options, QTextStream &out)
    : _options(std::move(options))
    , _out(out)
    , _catalogue(Catalogue::loadDefault())
{
    _auth = std::make_unique<AccountAuth>(BackendConfig::at(_options.backend, _options.key), _store, _clock, _timers);
}

FriendSession::~FriendSession() = default;

// The handle is inserted as it stands, so it comes without its @. `add` recognises links of this
// shape and takes the handle out again.
QString FriendSession::linkOf(const QString &handle)
{
    return QStringLiteral("https://") + QStringLiteral(ZQ_SITE_HOST) + QStringLiteral("/?add=") + handle;
}

OrderedJson FriendSession::starterAvatar(const QString &email)
{
    static const QStringList characters{
        QStringLiteral("human-0"), QStringLiteral("human-1"), QStringLiteral("human-2"), QStringLiteral("human-3"),
        QStringLiteral("human-4"), QStringLiteral("human-5"), QStringLiteral("kitty"),   QStringLiteral("pup"),
        QStringLiteral("otter"),   QStringLiteral("panda"),   QStringLiteral("fox"),     QStringLiteral("bunny"),
        QStringLiteral("owl"),     QStringLiteral("capybara"), QStringLiteral("hedgehog"), QStringLiteral("frog")};
    // A stable digest of the address: the same account always gets the same look.
    const QByteArray digest = QCryptographicHash::hash(email.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256);
    // The cast to quint8 matters where `char` is signed: byte 0xC8 would otherwise be -56, and -56
    // % 16 is the negative index -8. A count of 0 yields 0 instead of dividing by zero.
    auto pick = [&digest](int at, qsizetype count) { return count > 0 ? int(quint8(digest[at]) % count) : 0; };
    const QString character = characters[pick(0, characters.size())];
    CharacterLook look(character);
    // People also differ in the traits a glance tells apart.
    if (character.startsWith(QStringLiteral("human-"))) {
        int at = 1;
        for (const QString &key : {QStringLiteral("skinTone"), QStringLiteral("hairStyle"), QStringLiteral("hairColor"),
                                  QStringLiteral("top"), QStringLiteral("topColor")}) {
            const QStringList options = CharacterLook::options(key);
            if (!options.isEmpty())
                look = look.withTrait(key, options[pick(at, options.size())]);
            // Moves on even when a trait offered no options, so each trait keeps its own digest
            // byte: `hairColor` uses byte 3 whatever happened to `hairStyle`.
            ++at;
        }
    }
    OrderedJson traits = OrderedJson::object();
    for (const auto &[key, value] : look.choices())
        traits.insert(key, value);
    OrderedJson avatar = OrderedJson::object({{QStringLiteral("character"), character}, {QStringLiteral("style"), 0}});
    avatar.insert(QStringLiteral("traits"), std::move(traits));
    return avatar;
}

// Newest is judged by file name, not by file date: names are sorted and walked from the back.
// Unreadable files, mail to other addresses and mail without a code are passed over, and an empty
// result means that nothing matched. The code stays text, so a leading zero survives.
QString FriendSession::codeFromOutbox(const QString &dataDir, const QString &email)
{
    static const QRegularExpression code(QStringLiteral("code is (\\d{6})"));
    QDir outbox(QDir(dataDir).filePath(QStringLiteral("outbox")));
    QStringList files = outbox.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        QFile file(outbox.filePath(*it));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // The first blank line parts headers from body, so a "To: " line quoted in the body is not
        // taken for the recipient. With no blank line `split` is -1: `left(-1)` is then the whole
        // text and `mid(1)` all but its first character, so the message is still searched.
        const qsizetype split = text.indexOf(QStringLiteral("\n\n"));
        bool toUser = false;
        for (const QString &line : text.left(split).split(u'\n'))
            if (line.startsWith(QStringLiteral("To: ")) && same(line.mid(4).trimmed(), email.trimmed()))
                toUser = true;
        if (!toUser)
            continue;
        const QRegularExpressionMatch match = code.match(text.mid(split + 2));
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

// Does nothing once `_relay` exists. It is assigned only after the password was accepted, so a
// failed attempt leaves it null and a later call tries again, as `up` needs.
QCoro::Task<void> FriendSession::_signIn()
{
    if (_relay)
        co_return;
    co_await _auth->signIn(_options.email, _options.password);
    _relay = std::make_unique<RelayClient>(BackendConfig::at(_options.backend, _options.key), _clock, _timers,
                                           QStringLiteral("zq-friend"), std::nullopt, _auth->tokenProvider());
}

QCoro::Task<Snapshot> FriendSession::_snapshot()
{
    co_await _signIn();
    co_return co_await _relay->sync();
}

QCoro::Task<void> FriendSession::up(QString name)
{
    // The outcome is carried in a flag because C++ does not allow `co_await` inside a catch
    // handler, and the sign-up path has to await.
    bool signedIn = false;
    try {
        co_await _signIn();
        signedIn = true;
    } catch (const ZqFailure &) {
    }
    if (!signedIn) {
        // A returned session means no code is needed. Without one, the code is read from the
        // outbox and verified first. Either way `_signIn` must follow, since it is what creates
        // `_relay`.
        const std::optional<AccountSession> session = co_await _auth->signUp(_options.email, _options.password);
        if (!session) {
            const QString code = codeFromOutbox(_options.dataDir, _options.email);
            if (code.isEmpty())
                throw ZqFailure(QStringLiteral("No sign-up code for ") + _options.email + QStringLiteral(" in ") +
                                QDir(_options.dataDir).filePath(QStringLiteral("outbox")) +
                                QStringLiteral(" (is --data the local backend's folder?)"));
            co_await _auth->verify(_options.email, code, true);
        }
        co_await _signIn();
    }
    const QString chosen = name.isEmpty() ? _options.email.section(u'@', 0, 0) : name;
    std::optional<Snapshot> existing;
    try {
        existing = co_await _relay->sync();
    } catch (const ZqFailure &failure) {
        // Status 404 is taken to mean that the account has no profile yet: `existing` stays empty
        // and the profile is registered below. Other failures go on to the caller.
        if (failure.status() != 404)
            throw;
    }
    if (existing) {
        if (!name.isEmpty() && existing->profile.name() != name) {
            QJsonObject changes;
            changes.insert(QStringLiteral("name"), name);
            co_await _relay->saveProfile(existing->profile, changes);
        }
    } else {
        OrderedJson profile = OrderedJson::object({{QStringLiteral("name"), chosen}});
        profile.insert(QStringLiteral("avatar"), starterAvatar(_options.email));
        co_await _relay->registerProfile(std::move(profile));
    }
    const std::optional<QString> handle = co_await _relay->myHandle();
    _out << "Signed in as " << _options.email << "\n";
    if (handle) {
        _out << "Vimbo ID: @" << *handle << "\n";
        _out << "Friend link: " << linkOf(*handle) << "\n";
    }
    _out.flush();
}

QCoro::Task<void> FriendSession::add(QString text)
{
    co_await _signIn();
    QString typed = text.trimmed();
    // The host is escaped so that its dots match literally. A link ending in `/?add=Alex` captures
    // "Alex" and becomes "@alex", which the tests below treat as a handle.
    static const QRegularExpression link(QRegularExpression::escape(QStringLiteral(ZQ_SITE_HOST)) +
                                         QStringLiteral("/?\\S*[?&]add=@?([A-Za-z0-9_.]{3,20})"));
    const QRegularExpressionMatch match = link.match(typed);
    if (match.hasMatch())
        typed = u'@' + match.captured(1).toLower();
    if (typed.indexOf(u'@', 1) >= 1)
        co_await _relay->connectEmail(typed);
    else if (typed.startsWith(u'@'))
        co_await _relay->connectHandle(typed.mid(1));
    else
        co_await _relay->connectHandle(typed);
    _out << "Friend request sent to " << text.trimmed() << "\n";
    _out.flush();
}

QCoro::Task<void> FriendSession::accept()
{
    const Snapshot snapshot = co_await _snapshot();
    // Counts incoming requests only, so a list holding nothing but outgoing ones still reports
    // that none are waiting. Each is answered by its own call, and a failure midway ends the loop
    // with the earlier ones already answered.
    int answered = 0;
    for (const FriendRequest &request : snapshot.requests) {
        if (request.direction() != QLatin1String("incoming"))
            continue;
        co_await _relay->answerRequest(request.id(), QStringLiteral("accept"));
        _out << "Accepted " << request.sender().name() << "\n";
        ++answered;
    }
    if (answered == 0)
        _out << "No requests waiting.\n";
    _out.flush();
}

// Drops one leading @, then compares id, name, handle, e-mail and nickname for each connection in
// turn. The first person with any match wins, so an earlier friend's nickname comes before a later
// friend's name.
Profile FriendSession::_friend(const Snapshot &snapshot, const QString &who) const
{
    const QString wanted = who.startsWith(u'@') ? who.mid(1) : who;
    for (const Profile &person : snapshot.connections) {
        const QJsonObject json = person.toJson();
        if (same(person.id(), wanted) || same(person.name(), wanted) ||
            same(json.value(QStringLiteral("handle")).toString(), wanted) || same(person.email().value_or(QString()), wanted))
            return person;
        const QString nickname = snapshot.nicknames.value(person.id());
        if (same(nickname, wanted))
            return person;
    }
    throw ZqFailure(QStringLiteral("No friend called ") + who + QStringLiteral("."));
}

QCoro::Task<void> FriendSession::send(QString gesture, QString spark, QString text, QString to)
{
    const Snapshot snapshot = co_await _snapshot();
    const Profile person = _friend(snapshot, to);
    const std::optional<Gesture> known = _catalogue.gesture(gesture);
    if (!known)
        throw ZqFailure(QStringLiteral("No gesture called ") + gesture + QStringLiteral("."));
    // Stays empty when no spark was asked for, and an unknown spark is refused before the relay is
    // called.
    std::optional<QString> surprise;
    if (!spark.isEmpty()) {
        if (!_catalogue.spark(spark))
            throw ZqFailure(QStringLiteral("No spark called ") + spark + QStringLiteral("."));
        surprise = spark;
    }
    // Blank text falls back to the gesture's own message.
    const QString words = text.trimmed().isEmpty() ? known->message : text.trimmed();
    const QString tone = snapshot.preference(person.id()).partner ? QStringLiteral("partner") : QStringLiteral("friendly");
    co_await _relay->send(known->id, newId(), person.id(), words, tone, surprise);
    _out << "Sent " << known->title << " to " << person.name() << "\n";
    _out.flush();
}

QCoro::Task<void> FriendSession::sendToCircle(QString gesture, QString text, QString circleName)
{
    const Snapshot snapshot = co_await _snapshot();
    std::optional<FriendCircle> circle;
    for (const FriendCircle &each : snapshot.circles)
        if (same(each.name(), circleName) || same(each.id(), circleName))
            circle = each;
    if (!circle)
        throw ZqFailure(QStringLiteral("No circle called ") + circleName + QStringLiteral("."));
    std::optional<Gesture> known;
    // Searches `gesturesFor(false)` instead of calling `gesture()`, so a gesture the catalogue
    // knows but this list lacks is refused.
    for (const Gesture &each : _catalogue.gesturesFor(false))
        if (each.id == gesture)
            known = each;
    if (!known)
        throw ZqFailure(QStringLiteral("No gesture called ") + gesture + QStringLiteral(" for circles."));
    // The limit of 120 covers the fallback message too; `send` applies no such limit.
    const QString words = graphemeCut(text.trimmed().isEmpty() ? known->message : text.trimmed(), 120);
    co_await _relay->sendCircle(circle->id(), known->id, newId(), words);
    _out << "Sent " << known->title << " to " << circle->name() << "\n";
    _out.flush();
}

QCoro::Task<void> FriendSession::remind(QString to, double minutes, QString text)
{
    const Snapshot snapshot = co_await _snapshot();
    const Profile person = _friend(snapshot, to);
    // Read once, so the stored time and both printed times are worked out from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // Fractions of a minute count, cut to whole seconds: 0.5 gives 30, and 1.99 gives 119.
    const QDateTime at = now.addSecs(qint64(minutes * 60));
    // Stored before the wave goes out: if this call fails, the exception leaves here and no
    // reminder is announced that was not stored.
    co_await _relay->remindFriend(at, person.id(), newId(), text);
    // Announced with a wave, as the app's reminder centre does.
    const QString announcement =
        QStringLiteral("⏰ I set a reminder for you at ") + reminderTime(at, now) + QStringLiteral(": ") + text;
    const QString tone = snapshot.preference(person.id()).partner ? QStringLiteral("partner") : QStringLiteral("friendly");
    co_await _relay->send(QStringLiteral("wave"), newId(), person.id(), announcement, tone);
    _out << person.name() << " will be reminded at " << reminderTime(at, now) << ": " << text << "\n";
    _out.flush();
}

QString FriendSession::_line(const Moment &moment, const Snapshot &snapshot) const
{
    // Falls back to the raw sender id when the sender is not among the connections. An unknown
    // spark likewise shows its id. A plain moment reads "Alex sent hug: hello".
    QString who = moment.sender();
    for (const Profile &person : snapshot.connections)
        if (same(person.id(), moment.sender()))
            who = person.name();
    QString line = who + QStringLiteral(" sent ") + moment.gesture();
    if (const std::optional<QString> spark = moment.surprise()) {
        const std::optional<Spark> known = _catalogue.spark(*spark);
        line += QStringLiteral(" with ✧ ") + (known ? known->title : *spark);
    }
    if (!moment.text().isEmpty())
        line += QStringLiteral(": ") + moment.text();
    return line;
}

QCoro::Task<void> FriendSession::watch()
{
    Snapshot snapshot = co_await _snapshot();
    // Filled with the moments already present, so only those arriving after the start are printed.
    QSet<QString> seen;
    for (const Moment &moment : snapshot.moments)
        seen.insert(moment.id());
    _out << "Watching for moments (Ctrl+C to stop)…\n";
    _out.flush();
    const QString me = snapshot.profile.id();
    for (;;) {
        bool failed = false;
        try {
            snapshot = co_await _relay->sync();
        } catch (const ZqFailure &failure) {
            // A 401 ends the watch, as retrying with a refused sign-in would not help. Other
            // failures set the flag, and the wait happens outside the handler, where `co_await` is
            // allowed.
            if (failure.status() == 401)
                throw;
            failed = true;
        }
        if (failed) {
            co_await _timers.sleep(2);
            continue;
        }
        for (const Moment &moment : snapshot.moments) {
            if (seen.contains(moment.id()))
                continue;
            // Marked before the filter below, so a moment that is not printed is not looked at
            // again on the next round.
            seen.insert(moment.id());
            // What friends send this user alone; circle talk is not theirs to print.
            if (same(moment.sender(), me) || moment.circleId() || !same(moment.recipient(), me))
                continue;
            _out << _line(moment, snapshot) << "\n";
            // Flushed per moment because the loop has no normal end, and buffered lines would
            // otherwise be held back.
            _out.flush();
        }
    }
}

} // namespace zq
