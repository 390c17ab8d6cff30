#include "app/ui/theme.h"

#include <QDir>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace zq {

namespace {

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
    return {14, QFont::Normal};
}

} // namespace

QFont Theme::font(TextStyle style) const
{
    const Scale scale = scaleOf(style);
    QFont font;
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
    colours.setColor(QPalette::Disabled, QPalette::Text, softInk());
    colours.setColor(QPalette::Disabled, QPalette::WindowText, softInk());
    root->setPalette(colours);
    root->setFont(font(TextStyle::body));
}

void Theme::loadFonts()
{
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
    Q_UNUSED(loaded);
}

const Theme &theme()
{
    static const Theme instance;
    return instance;
}

} // namespace zq
