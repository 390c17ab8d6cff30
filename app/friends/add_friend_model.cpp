/*
 * Keeps the search text, the hits, the handles already sent and the outcome line for an add-friend
 * view, and emits changed() once they are updated. A keystroke enters through typed(), waits out
 * the pause on the timer and then reaches _search(), which awaits find and stores the answer.
 * add() and addOther() await the central state first and read its error afterwards to set the
 * message. The three coroutines take a lifetime token before they await, since the model may be
 * destroyed in the meantime.
 */
#include "app/friends/add_friend_model.h"

#include "app/state/app_state.h"
#include "zq_core/text.h"

namespace zq {

AddFriendModel::AddFriendModel(AppState &state, Timers &timers, QObject *parent)
    : QObject(parent), _state(state), _timers(timers)
{
    find = [this](QString query) { return _state.findPeople(std::move(query)); };
}

AddFriendModel::~AddFriendModel()
{
    // A coroutine that resumes after this finds its token dead and returns before touching a
    // member.
    _lifetime.end();
    _timers.cancel(_debounce);
}

QString AddFriendModel::siteUrl()
{
    return QStringLiteral("https://") + AppState::siteHost();
}

QString AddFriendModel::friendLink(const QString &handle)
{
    return siteUrl() + QStringLiteral("/?add=") + handle;
}

QString AddFriendModel::linkCopyText(const QString &handle)
{
    return QStringLiteral("Be my Vimbo Zorli friend 💌 ") + friendLink(handle);
}

QString AddFriendModel::idCopyText(const QString &handle)
{
    return QStringLiteral("Add me on Vimbo Zorli: @") + handle + QStringLiteral("  ") + siteUrl();
}

QString AddFriendModel::searchTerm(const QString &typed)
{
    // Trimming comes first and only one "@" goes, wherever it stands: " @anna " gives "anna", and
    // "@@anna" gives "@anna".
    QString term = typed.trimmed();
    const qsizetype at = term.indexOf(u'@');
    if (at >= 0)
        term.remove(at, 1);
    return term;
}

void AddFriendModel::typed(const QString &text)
{
    // Stored at once, not after the pause, so an answer still out for the previous text already
    // fails the comparison in _search().
    _text = text;
    _timers.cancel(_debounce);
    _debounce = _timers.singleShot(kDebounceSeconds, [this, text] {
        _debounce = 0;
        if (searchTerm(text).size() >= kShortestSearch) {
            _search(text);
        } else {
            // A search still out for a longer text no longer counts, so its ring goes too.
            _results.clear();
            _searching = false;
            emit changed();
        }
    });
    emit changed();
}

QCoro::Task<void> AddFriendModel::_search(QString text)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    _searching = true;
    emit changed();
    QList<PersonResult> hits = co_await find(text);
    // The token is tested first because _text belongs to the model. A dropped answer leaves
    // _searching alone, as the newer text's timer settles it.
    if (!alive.alive() || _text != text)
        co_return;
    _results = std::move(hits);
    _searching = false;
    emit changed();
}

QCoro::Task<void> AddFriendModel::add(QString handle)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await _state.addFriendHandle(handle);
    if (!alive.alive())
        co_return;
    if (!_state.error())
        _sent.insert(handle);
    _message = _state.error();
    emit changed();
}

QCoro::Task<bool> AddFriendModel::addOther(QString text)
{
    if (text.trimmed().isEmpty())
        co_return false;
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await _state.addFriend(text);
    if (!alive.alive())
        co_return false;
    _message = _state.error() ? _state.error() : _state.notice();
    emit changed();
    co_return !_state.error();
}

QString AddFriendModel::emptyLine() const
{
    if (searchTerm(_text).size() < kShortestSearch)
        return tr("Type at least 3 letters of their ID.");
    return _searching ? QString() : tr("No one with an ID starting like that yet.");
}

QString AddFriendModel::hitTitle(const PersonResult &hit)
{
    const QString name = graphemeCut(hit.name(), kMaxName);
    return name.isEmpty() ? hitSubtitle(hit) : name;
}

QString AddFriendModel::hitSubtitle(const PersonResult &hit)
{
    return QStringLiteral("@") + graphemeCut(hit.handle(), kMaxHandle);
}

AddFriendModel::Trailing AddFriendModel::trailing(const PersonResult &hit) const
{
    const QString status = hit.status();
    if (status == QLatin1String("friend"))
        return Trailing::friends;
    if (status == QLatin1String("requested"))
        return Trailing::requested;
    // The hit's own status was tested above and wins over what was sent from here.
    return _sent.contains(hit.handle()) ? Trailing::sent : Trailing::add;
}

} // namespace zq
