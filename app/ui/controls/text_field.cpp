/*
 * Wraps a QLineEdit with an optional label and styles it from the theme once, at construction. The
 * options choose the height, echo mode, capitals and placeholder. Text lives only in the line
 * edit: the accessors pass straight to it, and its signals are forwarded as edited() and
 * submitted().
 */
#include "app/ui/controls/text_field.h"

#include "app/ui/theme.h"

#include <QLabel>
#include <QValidator>
#include <QVBoxLayout>

namespace zq {

namespace {

// Turns typed letters into capitals as they come.
class CapitalsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // QLineEdit takes the changed input back, so "ab1" becomes "AB1". The result is Acceptable
        // for every input, so no typing is refused and Return still emits returnPressed.
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

TextField::TextField(const QString &label, Options options, QWidget *parent) : QWidget(parent)
{
    const Theme &t = theme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(t.space.tiny + 2);
    if (options.showLabel) {
        _label = new QLabel(label, this);
        _label->setTextFormat(Qt::PlainText);
        QFont labelFont = t.font(TextStyle::small);
        labelFont.setWeight(QFont::DemiBold);
        _label->setFont(labelFont);
        QPalette colours = _label->palette();
        colours.setColor(QPalette::WindowText, t.softInk());
        _label->setPalette(colours);
        column->addWidget(_label);
    }
    _edit = new QLineEdit(this);
    _edit->setAccessibleName(label);
    // The label stands in as placeholder only when it is not shown above and no hint was given; a
    // hint wins in both layouts.
    _edit->setPlaceholderText(options.hint.isEmpty() && !options.showLabel ? label : options.hint);
    _edit->setFont(t.font(TextStyle::bodyLarge));
    _edit->setFixedHeight(options.compact ? t.control.compactFieldHeight : t.control.fieldHeight);
    if (options.secret) {
        _edit->setEchoMode(QLineEdit::Password);
        _edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    }
    if (options.capitals) {
        _edit->setValidator(new CapitalsValidator(_edit));
        _edit->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
    // On focus the border grows from 1 to 2 pixels and the padding shrinks by 1, so the text stays
    // put: with a padding of 12, 1 + 12 and 2 + 11 are both 13. The arg() calls fill the lowest
    // markers left, so their order must follow %1 to %8.
    _edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                                        " padding: 0 %5px; selection-background-color: %6; }"
                                        " QLineEdit:focus { border: 2px solid %7; padding: 0 %8px; }")
                             .arg(t.card().name(), t.ink().name(), t.divider().name())
                             .arg(static_cast<int>(t.radius.field))
                             .arg(t.control.fieldPaddingX)
                             .arg(t.selected().name(), t.accent().name())
                             .arg(t.control.fieldPaddingX - 1));
    column->addWidget(_edit);
    if (_label)
        _label->setBuddy(_edit);
    // Focus given to the field lands in the line edit. Sheet skips widgets with a proxy and finds
    // the line edit itself.
    setFocusProxy(_edit);
    // textEdited comes from the user's editing only, so setText() and clear() do not emit
    // edited().
    connect(_edit, &QLineEdit::textEdited, this, &TextField::edited);
    connect(_edit, &QLineEdit::returnPressed, this, &TextField::submitted);
}

QString TextField::text() const
{
    return _edit->text();
}

void TextField::setText(const QString &text)
{
    _edit->setText(text);
}

void TextField::clear()
{
    _edit->clear();
}

} // namespace zq
