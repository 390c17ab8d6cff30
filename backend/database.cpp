#include "backend/database.h"

#include <QDir>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

namespace zq::backend {

namespace {

// Each step brings the schema one version further; steps never change once shipped.
const char *const kSchema[] = {
    R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY COLLATE NOCASE,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT,
  confirmed INTEGER NOT NULL DEFAULT 0,
  created_at REAL NOT NULL
);
CREATE TABLE email_codes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL COLLATE NOCASE,
  kind TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires_at REAL NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX email_codes_user ON email_codes(user_id);
CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL COLLATE NOCASE,
  refresh_hash TEXT NOT NULL UNIQUE,
  created_at REAL NOT NULL,
  refreshed_at REAL NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE access_tokens (
  hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  user_id TEXT NOT NULL COLLATE NOCASE,
  expires_at REAL NOT NULL
);
CREATE INDEX access_tokens_session ON access_tokens(session_id);
CREATE TABLE provider_flows (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  challenge TEXT NOT NULL,
  redirect_to TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  expires_at REAL NOT NULL
);
CREATE TABLE auth_codes (
  code_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL COLLATE NOCASE,
  challenge TEXT NOT NULL,
  expires_at REAL NOT NULL
);
CREATE TABLE profiles (
  user_id TEXT PRIMARY KEY COLLATE NOCASE,
  data TEXT NOT NULL,
  handle TEXT NOT NULL UNIQUE COLLATE NOCASE,
  invite_code TEXT NOT NULL UNIQUE,
  created_at REAL NOT NULL
);
CREATE TABLE friendships (
  user_id TEXT NOT NULL COLLATE NOCASE,
  friend_id TEXT NOT NULL COLLATE NOCASE,
  created_at REAL NOT NULL,
  PRIMARY KEY (user_id, friend_id)
);
CREATE INDEX friendships_friend ON friendships(friend_id);
CREATE TABLE friend_requests (
  id TEXT PRIMARY KEY COLLATE NOCASE,
  sender TEXT NOT NULL COLLATE NOCASE,
  recipient TEXT NOT NULL COLLATE NOCASE,
  partner INTEGER NOT NULL DEFAULT 0,
  created_at REAL NOT NULL,
  UNIQUE (sender, recipient)
);
CREATE INDEX friend_requests_recipient ON friend_requests(recipient);
CREATE TABLE blocks (
  blocker TEXT NOT NULL COLLATE NOCASE,
  blocked TEXT NOT NULL COLLATE NOCASE,
  reason TEXT,
  created_at REAL NOT NULL,
  PRIMARY KEY (blocker, blocked)
);
CREATE TABLE nicknames (
  owner TEXT NOT NULL COLLATE NOCASE,
  target TEXT NOT NULL COLLATE NOCASE,
  nickname TEXT NOT NULL,
  PRIMARY KEY (owner, target)
);
CREATE TABLE chat_preferences (
  owner TEXT NOT NULL COLLATE NOCASE,
  kind TEXT NOT NULL,
  target TEXT NOT NULL COLLATE NOCASE,
  partner INTEGER NOT NULL DEFAULT 0,
  pinned INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (owner, kind, target)
);
CREATE TABLE circles (
  id TEXT PRIMARY KEY COLLATE NOCASE,
  owner TEXT NOT NULL COLLATE NOCASE,
  name TEXT NOT NULL,
  created_at REAL NOT NULL
);
CREATE TABLE circle_members (
  circle_id TEXT NOT NULL COLLATE NOCASE,
  user_id TEXT NOT NULL COLLATE NOCASE,
  position INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (circle_id, user_id)
);
CREATE INDEX circle_members_user ON circle_members(user_id);
CREATE TABLE moments (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL COLLATE NOCASE,
  sender TEXT NOT NULL COLLATE NOCASE,
  recipient TEXT NOT NULL COLLATE NOCASE,
  gesture TEXT NOT NULL,
  text TEXT NOT NULL DEFAULT '',
  tone TEXT,
  surprise TEXT,
  duration REAL,
  date REAL NOT NULL,
  envelope TEXT,
  charge TEXT,
  UNIQUE (sender, id)
);
CREATE INDEX moments_recipient ON moments(recipient, date);
CREATE INDEX moments_sender ON moments(sender, date);
CREATE TABLE circle_moments (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL COLLATE NOCASE,
  circle_id TEXT NOT NULL COLLATE NOCASE,
  sender TEXT NOT NULL COLLATE NOCASE,
  gesture TEXT NOT NULL,
  text TEXT NOT NULL DEFAULT '',
  date REAL NOT NULL,
  envelope TEXT,
  UNIQUE (sender, id)
);
CREATE INDEX circle_moments_circle ON circle_moments(circle_id, date);
CREATE TABLE reminders (
  id TEXT NOT NULL COLLATE NOCASE,
  sender TEXT NOT NULL COLLATE NOCASE,
  recipient TEXT NOT NULL COLLATE NOCASE,
  at REAL NOT NULL,
  text TEXT,
  envelope TEXT,
  done INTEGER NOT NULL DEFAULT 0,
  created_at REAL NOT NULL,
  PRIMARY KEY (sender, id)
);
CREATE INDEX reminders_recipient ON reminders(recipient, done);
CREATE TABLE account_keys (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL COLLATE NOCASE,
  kid TEXT NOT NULL,
  enc TEXT NOT NULL,
  sig TEXT NOT NULL,
  current INTEGER NOT NULL,
  created_at REAL NOT NULL
);
CREATE INDEX account_keys_user ON account_keys(user_id);
CREATE TABLE key_backups (
  user_id TEXT PRIMARY KEY COLLATE NOCASE,
  backup TEXT NOT NULL,
  updated_at REAL NOT NULL
);
CREATE TABLE devices (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL COLLATE NOCASE,
  install_id TEXT NOT NULL,
  name TEXT NOT NULL,
  platform TEXT NOT NULL,
  last_seen REAL NOT NULL,
  session_id TEXT,
  UNIQUE (user_id, install_id)
);
CREATE TABLE device_links (
  user_id TEXT NOT NULL COLLATE NOCASE,
  lookup TEXT NOT NULL,
  temp_pub TEXT NOT NULL,
  payload TEXT,
  expires_at REAL NOT NULL,
  PRIMARY KEY (user_id, lookup)
);
CREATE TABLE avatars (
  user_id TEXT NOT NULL COLLATE NOCASE,
  slot TEXT NOT NULL,
  sha TEXT NOT NULL,
  png BLOB NOT NULL,
  updated_at REAL NOT NULL,
  PRIMARY KEY (user_id, slot)
);
CREATE TABLE parties (
  id TEXT PRIMARY KEY COLLATE NOCASE,
  host TEXT NOT NULL COLLATE NOCASE,
  max_people INTEGER NOT NULL,
  created_at REAL NOT NULL,
  ended INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE party_members (
  party_id TEXT NOT NULL COLLATE NOCASE,
  user_id TEXT NOT NULL COLLATE NOCASE,
  state TEXT NOT NULL,
  position INTEGER NOT NULL,
  PRIMARY KEY (party_id, user_id)
);
CREATE INDEX party_members_user ON party_members(user_id);
)sql",
};

QString lastError(const QSqlQuery &query)
{
    return query.lastError().text();
}

} // namespace

Database::~Database()
{
    close();
}

void Database::open(const QString &folder)
{
    // mkpath creates missing parent folders too and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw DbError("cannot create the data folder");
    // Qt keeps connections in a process-wide registry by name. A fresh UUID keeps two Database
    // objects in one process from replacing each other's connection.
    _connection = QStringLiteral("zq-backend-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    _path = QDir(folder).filePath(QStringLiteral("zq.sqlite"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
    db.setDatabaseName(_path);
    if (!db.open())
        throw DbError("cannot open the database: " + db.lastError().text().toStdString());
    // WAL keeps every committed transaction across a crash of this process; NORMAL sync is the
    // standard pairing with WAL (a power cut may lose the newest commits, never the file).
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    // Waits up to five seconds for a lock held by another connection before a statement fails as
    // busy.
    exec(QStringLiteral("PRAGMA busy_timeout=5000"));
    migrate();
}

void Database::close()
{
    // An empty name means closed, so a second call, or the destructor after an explicit close,
    // does nothing. An open that threw after naming the connection is still cleaned up.
    if (_connection.isEmpty())
        return;
    // Prepared queries keep the connection in use, so they must go before it is removed.
    _statements.clear();
    {
        // The inner block destroys this handle before removeDatabase, which would otherwise warn
        // that the connection is still in use. Passing false keeps the lookup from opening a
        // closed connection.
        QSqlDatabase db = QSqlDatabase::database(_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(_connection);
    _connection.clear();
}

void Database::migrate()
{
    // A new file reports version 0. With one entry in kSchema the target is 1, so step 0 runs once
    // and stores 1; on the next start the loop has nothing to do. New steps must therefore be
    // appended, never inserted or reordered.
    const int version = value(QStringLiteral("PRAGMA user_version")).toInt();
    const int target = static_cast<int>(std::size(kSchema));
    for (int step = version; step < target; ++step) {
        // One transaction per step: the tables and the version number take effect together. If a
        // statement throws, the guard rolls the step back and the next start begins it again.
        Transaction tx(*this);
        // The SQLite driver runs one statement per exec, so the step is cut at each semicolon.
        // Schema text must not contain one anywhere else, such as in a string literal, a comment
        // or a trigger body.
        const QStringList statements = QString::fromUtf8(kSchema[step]).split(u';', Qt::SkipEmptyParts);
        QSqlDatabase db = QSqlDatabase::database(_connection, false);
        for (const QString &statement : statements) {
            // SkipEmptyParts drops only zero-length pieces; the line break after the last
            // semicolon survives as a blank one.
            if (statement.trimmed().isEmpty())
                continue;
            // A direct query instead of prepared(), so statements that run once do not stay in the
            // cache.
            QSqlQuery query(db);
            if (!query.exec(statement))
                throw DbError("schema step failed: " + lastError(query).toStdString());
        }
        // PRAGMA takes no bound parameter; the value is our own constant.
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA user_version=%1").arg(step + 1));
        tx.commit();
    }
}

// Compiles a statement on first use and returns the cached one for the same text afterwards.
// Values belong in params: SQL with values written into it would add a cache entry for every new
// value. The result is a reference into the cache, which rows and exec finish using before they
// return.
QSqlQuery &Database::prepared(const QString &sql)
{
    auto it = _statements.find(sql);
    if (it != _statements.end())
        return *it;
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    // Throwing before the insert keeps a statement that failed to prepare out of the cache.
    if (!query.prepare(sql))
        throw DbError("cannot prepare a statement: " + lastError(query).toStdString());
    // Results are only walked with next(), so Qt need not keep earlier rows for going back.
    query.setForwardOnly(true);
    return *_statements.insert(sql, query);
}

Rows Database::rows(const QString &sql, const QVariantList &params)
{
    QSqlQuery &query = prepared(sql);
    // Position 0 is the first placeholder in the SQL, so params must follow the order of the
    // question marks.
    for (int i = 0; i < params.size(); ++i)
        query.bindValue(i, params[i]);
    if (!query.exec())
        throw DbError("statement failed: " + lastError(query).toStdString());
    Rows out;
    // A statement without a result set, such as a plain INSERT, gives an empty list.
    if (query.isSelect()) {
        const int columns = query.record().count();
        while (query.next()) {
            Row row(columns);
            for (int c = 0; c < columns; ++c)
                row[c] = query.value(c);
            out.append(std::move(row));
        }
    }
    // Resets the statement so that it holds no read lock, yet leaves it prepared for the next
    // call.
    query.finish();
    return out;
}

Row Database::row(const QString &sql, const QVariantList &params)
{
    // Reads the complete result before keeping its first row, so a query that can match many rows
    // needs its own LIMIT. No match gives an empty Row.
    Rows all = rows(sql, params);
    return all.isEmpty() ? Row() : all.first();
}

QVariant Database::value(const QString &sql, const QVariantList &params)
{
    const Row first = row(sql, params);
    // No match gives an invalid QVariant, whose toInt() is 0. A caller that must tell a missing
    // row from a stored 0 has to check validity.
    return first.isEmpty() ? QVariant() : first.first();
}

int Database::exec(const QString &sql, const QVariantList &params)
{
    QSqlQuery &query = prepared(sql);
    for (int i = 0; i < params.size(); ++i)
        query.bindValue(i, params[i]);
    if (!query.exec())
        throw DbError("statement failed: " + lastError(query).toStdString());
    // Must be read before finish(), which makes the query inactive; after that numRowsAffected()
    // returns -1.
    const int changed = query.numRowsAffected();
    query.finish();
    return changed;
}

void Database::begin()
{
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // halfway through, at the first write. SQLite does not nest BEGIN, so a second one inside an
    // open transaction throws.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
}

void Database::commit()
{
    exec(QStringLiteral("COMMIT"));
}

void Database::rollback()
{
    exec(QStringLiteral("ROLLBACK"));
}

Transaction::Transaction(Database &db)
    : _db(db)
{
    // If this throws, the object was never constructed and its destructor does not run, so no
    // rollback is sent for a transaction that never began.
    _db.begin();
}

Transaction::~Transaction()
{
    if (!_done) {
        // The destructor may run while a DbError is already unwinding, and a second exception
        // leaving it would end the process.
        try {
            _db.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    _db.commit();
    // Set only after COMMIT went through; if that throws, the destructor still tries to roll back.
    _done = true;
}

} // namespace zq::backend
