#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace zq {

// The type scale, in the order of size.
enum class TextStyle { caption, small, note, label, body, bodyLarge, title, headline, code };

// The app's one light theme, as data: a palette of named colours, the roles that screens ask for,
// the type scale, spacing, radii, control sizes and motion durations. Screens never write a colour.
struct Theme {
    // The named colours (opaque unless said).
    struct Palette {
        QColor plum{0x79, 0x61, 0x8A};
        QColor paper{0xFA, 0xF7, 0xF1};
        QColor ink{0x46, 0x3C, 0x48};
        QColor red{0xD1, 0x36, 0x4B};
        QColor line{0xE4, 0xDC, 0xE1};
        QColor mauve{0xB7, 0xA7, 0xBE};
        QColor grey{0x75, 0x6C, 0x78};
        QColor lilac{0xE8, 0xDD, 0xED};
        QColor blush{0xF8, 0xE4, 0xE7};
        QColor green{0x59, 0xB3, 0x7A};
        QColor amber{0xA9, 0x78, 0x3A};
        QColor white{0xFF, 0xFF, 0xFF};
        QColor shade{0x1E, 0x16, 0x22, 0x8C};
        QColor toast{0x46, 0x3C, 0x48, 0xF2};
    } palette;

    // Roles.
    QColor window() const { return palette.paper; }
    QColor surface() const { return palette.paper; }
    QColor card() const { return palette.white; }
    QColor ink() const { return palette.ink; }
    QColor softInk() const { return palette.grey; }
    QColor accent() const { return palette.plum; }
    QColor onAccent() const { return palette.white; }
    QColor danger() const { return palette.red; }
    QColor success() const { return palette.green; }
    QColor warning() const { return palette.amber; }
    // Unlike the accent, dark against every fill and page the app has.
    QColor focus() const { return palette.ink; }
    QColor divider() const { return palette.line; }
    QColor outline() const { return palette.mauve; }
    QColor selected() const { return palette.lilac; }
    QColor highlight() const { return palette.blush; }
    QColor scrim() const { return palette.shade; }
    QColor presence() const { return palette.green; }
    QColor toastBackground() const { return palette.toast; }
    QColor onToast() const { return palette.white; }

    // Radii.
    struct Radii {
        qreal card = 18;
        qreal field = 14;
        qreal codeBox = 12;
        qreal toast = 12;
    } radius;

    // Spacing.
    struct Spacing {
        int tiny = 4;
        int small = 8;
        int medium = 12;
        int large = 16;
        int big = 24;
        int page = 28;
    } space;

    // Control sizes.
    struct Controls {
        int buttonPaddingX = 22;
        int buttonPaddingY = 16;
        int compactButtonPaddingY = 10;
        int fieldPaddingX = 14;
        int fieldHeight = 48;
        int compactFieldHeight = 40;
        int spinner = 18;
        int smallSpinner = 14;
        int icon = 18;
        int switchWidth = 44;
        int switchHeight = 26;
        int sheetWidth = 460;
        int sheetMargin = 20;
        int sheetPadding = 24;
        int pageColumn = 400;
    } control;

    // Motion, in seconds.
    struct Motion {
        double themeChange = 0.2;
        double toast = 4.0;
        double frame = 1.0 / 30.0;
        double spinnerTurn = 1.0;
    } motion;

    // The font families: DejaVu for text, its mono face where Menlo is asked for, Noto for emoji.
    QString sansFamily = QStringLiteral("DejaVu Sans");
    QString monoFamily = QStringLiteral("DejaVu Sans Mono");
    QString emojiFamily = QStringLiteral("Noto Color Emoji");

    // The font of a style, sized in pixels so it looks the same at every density.
    QFont font(TextStyle style) const;

    // Gives a widget tree the theme's palette and body font, and the app's stock scroll bars and
    // combo boxes the theme's look, so stock widgets inside match.
    void apply(QWidget *root) const;
    // The looks of the stock controls, from the roles above.
    QString scrollBarStyleSheet() const;
    QString comboBoxStyleSheet() const;
    // The look of a one-line text field: a rounded card with a thin border.
    QString fieldStyleSheet() const;
    // Makes sure the theme's font files are known to the application (they are, on a system that
    // has them installed; a fixed set keeps pictures the same everywhere).
    static void loadFonts();
};

// The theme.
const Theme &theme();

} // namespace zq
