/*
 * Holds what the character designer edits and turns user actions into new looks. choose() and
 * surprise() build a look and hand it to set(), which stores the old one for undo() and then emits
 * changed(), the signal a view follows. save() passes the look to the given function and waits; on
 * success the look becomes the saved one and the undo history is emptied, so undo() cannot step
 * back past a save. setStart() brings in a look from outside and leaves open edits alone.
 */
#include "app/studio/character_design.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <exception>

namespace zq {

const QList<CharacterDesign::Group> &CharacterDesign::groups()
{
    // Built on the first call and shared afterwards; the order here is the tab order that
    // setGroup() indexes.
    static const QList<Group> table = {
        {tr("Body"), {QStringLiteral("figure"), QStringLiteral("skinTone"), QStringLiteral("bodyBuild"),
                      QStringLiteral("ageLook")}},
        {tr("Face"), {QStringLiteral("faceShape"), QStringLiteral("eyeColor"), QStringLiteral("faceDetail"),
                      QStringLiteral("facialHair")}},
        {tr("Hair"), {QStringLiteral("hairStyle"), QStringLiteral("hairColor")}},
        {tr("Outfit"), {QStringLiteral("top"), QStringLiteral("topColor"), QStringLiteral("bottom"),
                        QStringLiteral("bottomColor"), QStringLiteral("shoes")}},
        {tr("Extras"), {QStringLiteral("eyewear"), QStringLiteral("headwear"), QStringLiteral("earrings"),
                        QStringLiteral("neckwear")}},
    };
    return table;
}

QString CharacterDesign::traitLabel(const QString &trait)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("figure"), tr("Boy or girl")},
        {QStringLiteral("skinTone"), tr("Skin tone")},
        {QStringLiteral("bodyBuild"), tr("Body")},
        {QStringLiteral("ageLook"), tr("Age")},
        {QStringLiteral("faceShape"), tr("Face shape")},
        {QStringLiteral("eyeColor"), tr("Eye colour")},
        {QStringLiteral("faceDetail"), tr("Face details")},
        {QStringLiteral("facialHair"), tr("Facial hair")},
        {QStringLiteral("hairStyle"), tr("Hairstyle")},
        {QStringLiteral("hairColor"), tr("Hair colour")},
        {QStringLiteral("top"), tr("Top")},
        {QStringLiteral("topColor"), tr("Top colour")},
        {QStringLiteral("bottom"), tr("Bottoms")},
        {QStringLiteral("bottomColor"), tr("Bottoms colour")},
        {QStringLiteral("shoes"), tr("Shoes")},
        {QStringLiteral("eyewear"), tr("Glasses")},
        {QStringLiteral("headwear"), tr("On your head")},
        {QStringLiteral("earrings"), tr("Earrings")},
        {QStringLiteral("neckwear"), tr("Around your neck")},
    };
    // A trait without an entry is shown by its own key.
    return labels.value(trait, trait);
}

QString CharacterDesign::shownName(const QString &value)
{
    if (value == QLatin1String("Tied up (bun/ponytail/braid)"))
        return tr("Top bun");
    if (value == QLatin1String("Fun colors"))
        return tr("Lavender");
    if (value == QLatin1String("Grey/white"))
        return tr("Grey");
    return value;
}

bool CharacterDesign::same(const CharacterLook &a, const CharacterLook &b)
{
    return a.choices() == b.choices();
}

// Look, saved look and start begin equal, so dirty() is false until the first edit.
CharacterDesign::CharacterDesign(CharacterLook start, SaveLook save, Random random, QObject *parent)
    : QObject(parent), _look(start), _saved(start), _start(start), _saveLook(std::move(save)),
      _random(random ? std::move(random) : Random([] { return QRandomGenerator::global()->generateDouble(); }))
{
}

CharacterDesign::~CharacterDesign() = default;

void CharacterDesign::setGroup(int group)
{
    // With five groups, 7 becomes 4 and -1 becomes 0.
    group = std::clamp(group, 0, int(groups().size()) - 1);
    if (group == _group)
        return;
    _group = group;
    emit changed();
}

void CharacterDesign::set(const CharacterLook &next)
{
    // An unchanged look adds no undo step, so each undo() goes back to a look with different
    // traits.
    if (same(next, _look))
        return;
    _history.push_back(_look);
    // The 41st entry pushes out the oldest, which keeps the history at 40.
    if (int(_history.size()) > maxUndo)
        _history.erase(_history.begin());
    _look = next;
    _error.reset();
    emit changed();
}

void CharacterDesign::choose(const QString &trait, const QString &value)
{
    set(_look.withTrait(trait, value));
}

void CharacterDesign::undo()
{
    if (_history.empty())
        return;
    _look = _history.back();
    _history.pop_back();
    emit changed();
}

void CharacterDesign::play(const QString &gesture)
{
    _gesture = gesture;
    // Counts up even when the gesture is the same as before, so a repeated "cheer" can be told
    // from the first.
    ++_replay;
    emit changed();
}

QString CharacterDesign::_pick(const QString &trait, double noneChance)
{
    // A trait without options keeps its current value.
    const QStringList options = CharacterLook::options(trait);
    if (options.isEmpty())
        return _look[trait];
    // This draw comes on top of the even one below, which may land on "None" too: with a chance of
    // 0.6 and five options, "None" comes up with 0.6 + 0.4 / 5 = 0.68.
    if (noneChance > 0 && options.first() == QLatin1String("None") && _random() < noneChance)
        return options.first();
    // Both bounds keep the index in range: with four options a draw of 0.5 gives 2, and a draw of
    // 1.0 gives 4, cut to 3.
    const double draw = std::clamp(_random(), 0.0, 1.0);
    const int index = std::min(int(draw * options.size()), int(options.size()) - 1);
    return options[index];
}

void CharacterDesign::surprise()
{
    TraitList picks;
    for (const QString &trait : CharacterLook::traitKeys())
        picks.emplace_back(trait, _pick(trait, 0));
    // These traits are drawn a second time, now with extra weight on "None", and the new value
    // replaces the even pick from above.
    const std::pair<const char *, double> optional[] = {{"facialHair", 0.6}, {"eyewear", 0.5},  {"headwear", 0.55},
                                                        {"neckwear", 0.6},   {"faceDetail", 0.5}, {"earrings", 0.4}};
    for (const auto &[trait, chance] : optional) {
        const QString key = QLatin1String(trait);
        const QString value = _pick(key, chance);
        for (auto &entry : picks) {
            if (entry.first == key)
                entry.second = value;
        }
    }
    set(CharacterLook(_look.character(), _look.style(), picks));
    // Runs even if set() found the same look and returned early, so the press is still answered.
    play(QStringLiteral("cheer"));
}

QCoro::Task<void> CharacterDesign::save()
{
    if (_saving || !_saveLook)
        co_return;
    _saving = true;
    _error.reset();
    emit changed();
    // Taken before the wait, because this object may be destroyed during it; no member is touched
    // afterwards unless the token is still alive.
    const LifetimeGuard::Token alive = _lifetime.token();
    std::optional<QString> result;
    try {
        result = co_await _saveLook(_look);
    } catch (const std::exception &) {
        // Whatever went wrong, the look stays as it was and the button is there to try again.
        result = tr("Could not save your look.");
    }
    if (!alive.alive())
        co_return;
    _saving = false;
    _error = result;
    if (!result) {
        _saved = _look;
        _history.clear();
    }
    emit changed();
    if (!result)
        play(QStringLiteral("loveyou"));
}

void CharacterDesign::setStart(const CharacterLook &start)
{
    if (same(start, _start))
        return;
    // Remembered before the dirty check, so the same start coming in again is ignored whether or
    // not it was taken.
    _start = start;
    if (dirty())
        return;
    _look = start;
    _saved = start;
    emit changed();
}

} // namespace zq
