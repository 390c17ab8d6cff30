#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>

#include <initializer_list>
#include <stdexcept>

namespace zq::backend {

struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Row = QVector<QVariant>;
using Rows = QVector<Row>;

// The backend's one SQLite file (WAL): every statement is prepared once and binds its parameters.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens or creates `<folder>/zq.sqlite` and brings its schema up to date; throws DbError.
    void open(const QString &folder);
    void close();
    QString path() const { return _path; }

    // Runs one statement; gives its rows (empty for statements without a result).
    Rows rows(const QString &sql, const QVariantList &params = {});
    // The first row, or an empty row.
    Row row(const QString &sql, const QVariantList &params = {});
    // The first column of the first row, or an invalid QVariant.
    QVariant value(const QString &sql, const QVariantList &params = {});
    // Runs a statement without result rows; gives the number of rows it changed.
    int exec(const QString &sql, const QVariantList &params = {});

    void begin();
    void commit();
    void rollback();

private:
    QSqlQuery &prepared(const QString &sql);
    void migrate();

    QString _connection;
    QString _path;
    QHash<QString, QSqlQuery> _statements;
};

// A write transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    void commit();

private:
    Database &_db;
    bool _done = false;
};

} // namespace zq::backend
