#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace zq {

// The type scale, in the order of size.
enum class TextStyle { caption, small, note, label, body, bodyLarge, title, headline, code };

// The app's light theme, as data: a palette of named colours, the roles that screens ask for,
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

    // The roles screens ask for, each one of the named colours; a darker theme maps its own.
    struct Roles {
        QColor window, surface, card, ink, softInk, accent, onAccent, danger, success, warning;
        // Unlike the accent, dark against every fill and page the app has.
        QColor focus;
        QColor divider, outline, selected, highlight, scrim, presence, toastBackground, onToast;
        // Text on a card, where a card stands apart from its page.
        QColor onCard, softOnCard;
        // The face of a round control on the page, and of one that warns.
        QColor controlFace, dangerFace;
        // A translucent panel over moving pictures, and a pill of text over them.
        QColor panel, pill;
    } role{palette.paper, palette.paper, palette.white, palette.ink, palette.grey, palette.plum, palette.white,
           palette.red, palette.green, palette.amber, palette.ink, palette.line, palette.mauve, palette.lilac,
           palette.blush, palette.shade, palette.green, palette.toast, palette.white, palette.ink, palette.grey,
           palette.lilac, palette.blush, palette.toast, palette.shade};

    QColor window() const { return role.window; }
    QColor surface() const { return role.surface; }
    QColor card() const { return role.card; }
    QColor ink() const { return role.ink; }
    QColor softInk() const { return role.softInk; }
    QColor accent() const { return role.accent; }
    QColor onAccent() const { return role.onAccent; }
    QColor danger() const { return role.danger; }
    QColor success() const { return role.success; }
    QColor warning() const { return role.warning; }
    QColor focus() const { return role.focus; }
    QColor divider() const { return role.divider; }
    QColor outline() const { return role.outline; }
    QColor selected() const { return role.selected; }
    QColor highlight() const { return role.highlight; }
    QColor scrim() const { return role.scrim; }
    QColor presence() const { return role.presence; }
    QColor toastBackground() const { return role.toastBackground; }
    QColor onToast() const { return role.onToast; }
    QColor onCard() const { return role.onCard; }
    QColor softOnCard() const { return role.softOnCard; }
    QColor controlFace() const { return role.controlFace; }
    QColor dangerFace() const { return role.dangerFace; }
    QColor panel() const { return role.panel; }
    QColor pill() const { return role.pill; }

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
// The dark theme of the Couch's room: the one screen that is dark where the rest of the app is light.
const Theme &darkTheme();

} // namespace zq
