/*
 * Keeps a small backend inside the fuzzing process: a database with two users who are friends and
 * share a party, and the services working on it. open() builds and fills a store, close() takes it
 * down, and tick(), called after an input, replaces it now and then so that leftovers of earlier
 * inputs do not pile up. Requests reach the services through dispatch(), with withTokens() putting
 * valid tokens into the input first.
 */
#include "fuzz/backend_under_fuzz.h"

#include "backend/auth_service.h"
#include "backend/relay_service.h"
#include "backend/secrets.h"

#include <QDir>
#include <QThreadPool>
#include <QJsonObject>

namespace zq::fuzz {

namespace {

constexpr int kInputsPerStore = 5000;
const QString kUserA = QStringLiteral("0a0a0a0a-0000-4000-8000-00000000000a");
const QString kUserB = QStringLiteral("0b0b0b0b-0000-4000-8000-00000000000b");

} // namespace

namespace {

// /dev/shm is held in memory on Linux, which spares the disk the store's many writes.
QString folderTemplate()
{
    const QString memory = QStringLiteral("/dev/shm");
    return (QDir(memory).exists() ? memory : QDir::tempPath()) + QStringLiteral("/zq-fuzz-XXXXXX");
}

} // namespace

BackendUnderFuzz::BackendUnderFuzz()
    : _folder(folderTemplate())
{
    backend::initSodium();
    open();
}

BackendUnderFuzz::~BackendUnderFuzz()
{
    close();
}

void BackendUnderFuzz::open()
{
    backend::BackendSettings settings;
    settings.dataDir = _folder.filePath(QString::number(++_generation));
    settings.hashCost = backend::HashCost::test;
    QDir().mkpath(settings.dataDir);
    _context = std::make_unique<backend::BackendContext>(settings);
    _context->db.open(settings.dataDir);
    // Its handler does nothing, as dispatch() calls the services directly; the realtime service
    // still needs a server to be given.
    _http = std::make_unique<backend::HttpServer>([](const backend::HttpRequest &, const backend::Responder &) {});
    _owner = std::make_unique<QObject>();
    _groups.push_back(std::make_unique<backend::AuthService>(*_context, _owner.get()));
    _groups.push_back(std::make_unique<backend::RelayService>(*_context));
    auto realtime = std::make_unique<backend::RealtimeService>(*_context, *_http);
    // Kept before the move hands ownership to _groups; it is valid until close() clears them.
    _realtime = realtime.get();
    _groups.push_back(std::move(realtime));

    backend::Database &db = _context->db;
    backend::Transaction transaction(db);
    const double now = backend::nowSeconds();
    int n = 0;
    // The first round makes Ada with INVITE0 and token A, the second Bo with INVITE1 and token B.
    for (const QString &user : {kUserA, kUserB}) {
        const QString name = n == 0 ? QStringLiteral("Ada") : QStringLiteral("Bo");
        db.exec(QStringLiteral("INSERT INTO users (id, email, password_hash, confirmed, created_at) VALUES (?, ?, NULL, 1, ?)"),
                {user, name.toLower() + QStringLiteral("@example.org"), now});
        db.exec(QStringLiteral("INSERT INTO profiles (user_id, data, handle, invite_code, created_at) VALUES (?, ?, ?, ?, ?)"),
                {user, QStringLiteral(R"({"id":"%1","name":"%2"})").arg(user, name), name.toLower(),
                 QStringLiteral("INVITE%1").arg(n), now});
        const QJsonObject session = _context->sessions.create(user, name.toLower() + QStringLiteral("@example.org"));
        (n == 0 ? _tokenA : _tokenB) = session.value(QStringLiteral("access_token")).toString().toUtf8();
        ++n;
    }
    // A friendship is two rows, one in each direction.
    db.exec(QStringLiteral("INSERT INTO friendships (user_id, friend_id, created_at) VALUES (?, ?, ?), (?, ?, ?)"),
            {kUserA, kUserB, now, kUserB, kUserA, now});
    db.exec(QStringLiteral("INSERT INTO parties (id, host, max_people, created_at) VALUES ('party-1', ?, 4, ?)"), {kUserA, now});
    db.exec(QStringLiteral("INSERT INTO party_members (party_id, user_id, state, position) VALUES ('party-1', ?, 'joined', 0), "
                           "('party-1', ?, 'joined', 1)"),
            {kUserA, kUserB});
    transaction.commit();
}

// The order matters: pool work ends while the services still exist, the services go before the
// server and context they refer to, and the database closes before its folder is removed.
void BackendUnderFuzz::close()
{
    _realtime = nullptr;
    _owner.reset();
    QThreadPool::globalInstance()->waitForDone();
    _groups.clear();
    _http.reset();
    if (_context)
        _context->db.close();
    _context.reset();
    QDir(_folder.filePath(QString::number(_generation))).removeRecursively();
}

void BackendUnderFuzz::tick()
{
    // Inputs 5000, 10000 and so on bring a fresh store.
    if (++_inputs % kInputsPerStore != 0)
        return;
    close();
    open();
}

QByteArray BackendUnderFuzz::withTokens(QByteArray bytes) const
{
    // Tokens change with each open(), so inputs carry placeholders instead.
    return bytes.replace("$TOKEN_A", _tokenA).replace("$TOKEN_B", _tokenB);
}

// The longest matching prefix wins, and the first group wins a tie. With prefixes of one and two
// segments both matching, the second group gets the path from its third segment on. Without a
// match nothing is called.
void BackendUnderFuzz::dispatch(const backend::HttpRequest &request)
{
    const QStringList segments = request.segments();
    backend::RouteGroup *best = nullptr;
    // Below zero, so that an empty prefix can match too.
    qsizetype bestLength = -1;
    for (const auto &group : _groups) {
        const QStringList prefix = group->prefix();
        if (prefix.size() > segments.size() || prefix.size() <= bestLength)
            continue;
        if (segments.mid(0, prefix.size()) == prefix) {
            best = group.get();
            bestLength = prefix.size();
        }
    }
    if (best)
        best->handle(request, segments.mid(bestLength), backend::Responder());
}

} // namespace zq::fuzz
