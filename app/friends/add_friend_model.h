#pragma once

#include "zq_api/snapshot.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zq {

class AppState;

// What the add-friend panel shows and does, apart from its widgets: the friend link and the texts
// it copies, the people search typed into the search field (one search per pause of 300 ms on the
// given timers; an answer for a text the field no longer holds is dropped), the hits with their
// trailing states, and the outcome of adding a hit or a typed address.
class AddFriendModel : public QObject {
    Q_OBJECT
public:
    static constexpr double kDebounceSeconds = 0.3;
    static constexpr int kShortestSearch = 3;
    static constexpr int kMaxName = 32;
    static constexpr int kMaxHandle = 20;

    // What stands at the end of a hit's row.
    enum class Trailing { friends, requested, sent, add };

    // `state` and `timers` must outlive the model.
    AddFriendModel(AppState &state, Timers &timers, QObject *parent = nullptr);
    ~AddFriendModel() override;

    // The search; by default the central state's. Tests count the calls through it.
    std::function<QCoro::Task<QList<PersonResult>>(QString)> find;

    // "https://", the site's host, "/?add=" and the handle.
    static QString friendLink(const QString &handle);
    static QString siteUrl();
    static QString linkCopyText(const QString &handle);
    static QString idCopyText(const QString &handle);
    // The typed search, trimmed and without its first "@".
    static QString searchTerm(const QString &typed);

    // Every change of the search field's text.
    void typed(const QString &text);
    // A hit's "Add": the hit's handle goes out as a handle, whatever it looks like.
    QCoro::Task<void> add(QString handle);
    // The second field's "Add": true when the field is to be emptied.
    QCoro::Task<bool> addOther(QString text);

    const QList<PersonResult> &results() const { return _results; }
    bool searching() const { return _searching; }
    const std::optional<QString> &message() const { return _message; }
    const QString &text() const { return _text; }
    // The grey line shown while there are no hits; empty for none.
    QString emptyLine() const;

    // A hit as the row shows it: plain texts, cut before layout.
    static QString hitTitle(const PersonResult &hit);
    static QString hitSubtitle(const PersonResult &hit);
    Trailing trailing(const PersonResult &hit) const;

signals:
    void changed();

private:
    QCoro::Task<void> _search(QString text);

    AppState &_state;
    Timers &_timers;
    Timers::Id _debounce = 0;
    QString _text;
    QList<PersonResult> _results;
    bool _searching = false;
    QSet<QString> _sent;
    std::optional<QString> _message;
    LifetimeGuard _lifetime;
};

} // namespace zq
