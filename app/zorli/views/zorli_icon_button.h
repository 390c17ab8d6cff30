#pragma once

#include "app/ui/icons.h"

#include <QAbstractButton>

#include <optional>

namespace zq {

// A round header button with a line icon and a tooltip, which is also its accessible name.
class ZorliIconButton : public QAbstractButton {
    Q_OBJECT
public:
    // The assistant's own glyphs, beside the app's icons.
    enum class Glyph { power, clear };

    ZorliIconButton(Icon icon, const QString &tip, QWidget *parent = nullptr);
    ZorliIconButton(Glyph glyph, const QString &tip, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<Icon> _icon;
    std::optional<Glyph> _glyph;
};

} // namespace zq
