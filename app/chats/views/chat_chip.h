#pragma once

#include "app/ui/icons.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace zq {

// A small rounded chip: an optional icon, the label, and optionally a delete mark at its right
// that has its own action and tooltip. Selected, it is tinted in the accent.
class ChatChip : public QAbstractButton {
    Q_OBJECT
public:
    ChatChip(const QString &label, std::optional<Icon> icon = std::nullopt, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setSelected(bool selected);
    bool selected() const { return _selected; }
    // A delete mark: pressing it calls `onRemove`; none removes the mark.
    void setRemovable(const QString &tip, std::function<void()> onRemove);
    QAbstractButton *removeMark() const { return _remove; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::optional<Icon> _icon;
    bool _selected = false;
    QAbstractButton *_remove = nullptr;
    std::function<void()> _onRemove;
};

} // namespace zq
