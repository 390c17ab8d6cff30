/*
 * Turns the theme's data into what Qt widgets take: fonts, a palette and style sheets. apply()
 * sets palette and body font on a root widget, then installs the control look; the style sheet
 * methods read colours through the role accessors, so a theme that replaces roles changes them
 * without other edits. theme() and darkTheme() each build one constant instance on first use and
 * hand out references to it. loadFonts() stands apart and needs the application object to exist
 * first.
 */
#include "app/ui/theme.h"

#include "app/ui/control_look.h"

#include <QDir>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace zq {

namespace {

// What scaleOf() decides for a style; the family is left to font(), where only code differs from
// the rest.
struct Scale {
    int pixels;
    QFont::Weight weight;
};

Scale scaleOf(TextStyle style)
{
    switch (style) {
    case TextStyle::caption:
        return {11, QFont::Normal};
    case TextStyle::small:
        return {12, QFont::Normal};
    case TextStyle::note:
        return {13, QFont::Normal};
    case TextStyle::label:
        return {14, QFont::DemiBold};
    case TextStyle::body:
        return {14, QFont::Normal};
    case TextStyle::bodyLarge:
        return {15, QFont::Normal};
    case TextStyle::title:
        return {19, QFont::DemiBold};
    case TextStyle::headline:
        return {24, QFont::Bold};
    case TextStyle::code:
        return {18, QFont::DemiBold};
    }
    // Reached only by a value outside the enum, which then looks like body. With no default in the
    // switch, a compiler can point at a style added without a scale.
    return {14, QFont::Normal};
}

} // namespace

QFont Theme::font(TextStyle style) const
{
    const Scale scale = scaleOf(style);
    QFont font;
    // Families are tried in order, so characters the text face lacks, such as emoji, can come from
    // the second one.
    font.setFamilies(style == TextStyle::code ? QStringList{monoFamily, QStringLiteral("monospace")}
                                              : QStringList{sansFamily, emojiFamily});
    if (style == TextStyle::code)
        font.setStyleHint(QFont::Monospace);
    font.setPixelSize(scale.pixels);
    font.setWeight(scale.weight);
    return font;
}

void Theme::apply(QWidget *root) const
{
    // Starts from the root's own palette, so the roles not set below keep their colours.
    QPalette colours = root->palette();
    colours.setColor(QPalette::Window, window());
    colours.setColor(QPalette::Base, card());
    colours.setColor(QPalette::AlternateBase, surface());
    colours.setColor(QPalette::WindowText, ink());
    colours.setColor(QPalette::Text, ink());
    colours.setColor(QPalette::ButtonText, ink());
    colours.setColor(QPalette::Button, card());
    colours.setColor(QPalette::PlaceholderText, softInk());
    colours.setColor(QPalette::Highlight, accent());
    colours.setColor(QPalette::HighlightedText, onAccent());
    colours.setColor(QPalette::ToolTipBase, card());
    colours.setColor(QPalette::ToolTipText, ink());
    // setColor() without a group sets all groups, the disabled one included, so these two have to
    // come after the plain Text and WindowText.
    colours.setColor(QPalette::Disabled, QPalette::Text, softInk());
    colours.setColor(QPalette::Disabled, QPalette::WindowText, softInk());
    root->setPalette(colours);
    root->setFont(font(TextStyle::body));
    ControlLook::install();
}

QString Theme::fieldStyleSheet() const
{
    // arg() fills the lowest-numbered marker left, so the calls below must keep the order of %1 to
    // %8.
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                          " padding: 0 %5px; selection-background-color: %6; }"
                          " QLineEdit:focus { border: 2px solid %7; padding: 0 %8px; }")
        .arg(card().name(), ink().name(), divider().name())
        .arg(static_cast<int>(radius.field))
        .arg(control.fieldPaddingX)
        .arg(selected().name(), accent().name())
        .arg(control.fieldPaddingX - 1);
}

QString Theme::scrollBarStyleSheet() const
{
    // Slim, without arrow buttons, in the theme's outline colour.
    QColor handle = outline();
    // name() would drop the alpha, so the channels are written out one by one; 0.55 comes out as
    // 140 of 255. The hover and pressed handle uses the opaque name instead.
    handle.setAlphaF(0.55);
    const QString rgba = QStringLiteral("rgba(%1, %2, %3, %4)")
                             .arg(handle.red())
                             .arg(handle.green())
                             .arg(handle.blue())
                             .arg(handle.alpha());
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 0; border: none; }"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0 4px 2px 4px; border: none; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 28px; margin: 0 0 0 2px; }"
               "QScrollBar::handle:horizontal { background: %1; border-radius: 4px; min-width: 28px; margin: 2px 0 0 0; }"
               "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(rgba, outline().name());
}

QString Theme::comboBoxStyleSheet() const
{
    // A rounded field like the text fields, with the list it opens in the same colours.
    return QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                          " padding: 6px 12px; min-height: 22px; }"
                          "QComboBox:hover { border-color: %4; }"
                          "QComboBox:disabled { color: %5; }"
                          "QComboBox::drop-down { border: none; width: 26px; subcontrol-origin: padding;"
                          " subcontrol-position: center right; }"
                          "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                          " padding: 4px; outline: 0; selection-background-color: %6; selection-color: %2; }")
        .arg(card().name(), ink().name(), divider().name(), outline().name(), softInk().name(), selected().name());
}

void Theme::loadFonts()
{
    // The static's initialiser runs once however often this is called. It tries all five names in
    // both folders, ten paths in all, and passes over the files that are not there.
    static const bool loaded = [] {
        const QStringList folders{QStringLiteral("/usr/share/fonts/truetype/dejavu"),
                                  QStringLiteral("/usr/share/fonts/truetype/noto")};
        const QStringList files{QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans-Bold.ttf"),
                                QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono-Bold.ttf"),
                                QStringLiteral("NotoColorEmoji.ttf")};
        for (const QString &folder : folders) {
            for (const QString &file : files) {
                const QString path = QDir(folder).filePath(file);
                if (QFile::exists(path))
                    QFontDatabase::addApplicationFont(path);
            }
        }
        return true;
    }();
    // The variable exists only for its initialiser; this quiets the warning about it.
    Q_UNUSED(loaded);
}

const Theme &theme()
{
    static const Theme instance;
    return instance;
}

const Theme &darkTheme()
{
    static const Theme dark = [] {
        // Starts as a copy of the light theme. Roles not assigned below, such as divider, success
        // and onAccent, keep their light values, and so does the whole of `palette`.
        Theme room;
        // A deep plum room, pale ink, warm highlights and light cards on the stage.
        const QColor plumNight(0x22, 0x13, 0x29);
        const QColor paleInk(0xF7, 0xEE, 0xF3);
        const QColor heather(0xC7, 0xB3, 0xC9);
        const QColor honey(0xFF, 0xDF, 0x94);
        const QColor rose(0xB4, 0x48, 0x5C);
        const QColor alert(0xE2, 0x52, 0x68);
        room.role.window = plumNight;
        room.role.surface = plumNight;
        room.role.ink = paleInk;
        room.role.focus = paleInk;
        room.role.softInk = heather;
        room.role.highlight = honey;
        room.role.accent = rose;
        room.role.danger = alert;
        // The fourth number is alpha: 0xF5 is 245 of 255, about 96 percent. The card is light
        // while ink is pale here, so text on it has to use onCard and softOnCard.
        room.role.card = QColor(0xFF, 0xF8, 0xF3, 0xF5);
        room.role.onCard = QColor(0x3A, 0x2A, 0x3C);
        room.role.softOnCard = QColor(0x75, 0x66, 0x78);
        // Mostly see-through, so the page behind gives the face its colour: 0x1F is about 12
        // percent. The warning face below is the alert colour at 0x73, about 45 percent.
        room.role.controlFace = QColor(0xFF, 0xFF, 0xFF, 0x1F);
        room.role.dangerFace = QColor(0xE2, 0x52, 0x68, 0x73);
        // Dense enough to read over pictures: 0xD9 is about 85 percent, and the pill's 0xB3 about
        // 70.
        room.role.panel = QColor(0x16, 0x0D, 0x1B, 0xD9);
        room.role.pill = QColor(0x10, 0x08, 0x14, 0xB3);
        return room;
    }();
    return dark;
}

} // namespace zq
