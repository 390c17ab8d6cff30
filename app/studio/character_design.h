#pragma once

#include "zq_core/lifetime_guard.h"
#include "zq_motion/character/look.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zq {

// What the character designer edits: the look, the last saved look, the undo history, the shown
// tab, the preview's gesture and the save in progress. No drawing here; the designer view follows
// changed().
class CharacterDesign : public QObject {
    Q_OBJECT
public:
    // Saves a look; gives none on success, else the text to show.
    using SaveLook = std::function<QCoro::Task<std::optional<QString>>(CharacterLook)>;
    // A uniform draw in [0, 1).
    using Random = std::function<double()>;

    static constexpr int maxUndo = 40;

    // A tab of traits.
    struct Group {
        QString label;
        QStringList traits;
    };
    static const QList<Group> &groups();
    static QString traitLabel(const QString &trait);
    // The name a value is shown by; the stored value stays as it is.
    static QString shownName(const QString &value);
    // The same 19 trait values; the character, the style and render-time traits are not compared.
    static bool same(const CharacterLook &a, const CharacterLook &b);

    // Without a random source the system's is used.
    CharacterDesign(CharacterLook start, SaveLook save, Random random = {}, QObject *parent = nullptr);
    ~CharacterDesign() override;

    const CharacterLook &look() const { return _look; }
    const CharacterLook &saved() const { return _saved; }
    const std::vector<CharacterLook> &history() const { return _history; }
    int group() const { return _group; }
    const QString &gesture() const { return _gesture; }
    int replay() const { return _replay; }
    bool saving() const { return _saving; }
    const std::optional<QString> &error() const { return _error; }
    bool dirty() const { return !same(_look, _saved); }

    void setGroup(int group);
    void set(const CharacterLook &next);
    void choose(const QString &trait, const QString &value);
    void undo();
    void surprise();
    void play(const QString &gesture);
    QCoro::Task<void> save();
    // A new starting look from outside (the profile changed elsewhere): taken as the look and the
    // saved look only while nothing is being edited.
    void setStart(const CharacterLook &start);

signals:
    void changed();

private:
    QString _pick(const QString &trait, double noneChance);

    CharacterLook _look;
    CharacterLook _saved;
    CharacterLook _start;
    std::vector<CharacterLook> _history;
    int _group = 0;
    QString _gesture = QStringLiteral("idle");
    int _replay = 0;
    bool _saving = false;
    std::optional<QString> _error;
    SaveLook _saveLook;
    Random _random;
    LifetimeGuard _lifetime;
};

} // namespace zq
