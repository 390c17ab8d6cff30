/*
 * Gives screen readers their own descriptions of some Qt widgets. Installing registers a factory
 * with Qt's accessibility layer; asked about an object, the factory picks a description from the
 * widget's type and from marks left on it. The marks are a dynamic property on a tab button and a
 * named child object on a slider, so no separate table of widgets is kept. Qt caches a description
 * once it is made, so the marking functions first leave their mark and then drop the cached one.
 * Objects the factory does not recognise fall through to Qt's own descriptions.
 */
#include "app/ui/accessible_roles.h"

#include "app/ui/controls/text_field.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QPointer>

#include <functional>

namespace zq::AccessibleRoles {

namespace {

constexpr char kTabProperty[] = "zqAccessibleTab";
// Despite its name this is not a property: it is the object name under which a slider's holder
// child is found again.
constexpr char kStepsProperty[] = "zqAccessibleSteps";

// Both functions take a raw slider position, from the slider's minimum to its maximum: one gives
// the words for it, the other the number.
struct Steps {
    std::function<QString(int)> shown;
    std::function<double(int)> number;
};

// The steps of each described slider, kept beside it for its life.
class StepsHolder final : public QObject {
public:
    // The slider is passed as parent, so the holder is deleted with it.
    StepsHolder(Steps steps, QObject *parent) : QObject(parent), steps(std::move(steps)) {}
    Steps steps;
};

class TabAccessible final : public QAccessibleWidget {
public:
    explicit TabAccessible(QAbstractButton *button) : QAccessibleWidget(button, QAccessible::PageTab) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // Read from the button at each question, so no copy of the selection has to be kept in
        // step.
        state.selected = button()->isChecked();
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget wins; the button's text only fills in when there is none.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

// Named by its label as everywhere else, its current choice as its value.
class ComboAccessible final : public QAccessibleWidget {
public:
    explicit ComboAccessible(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        // Expanded follows the popup's list view, which is on screen only while the popup is open.
        state.expanded = combo()->view() && combo()->view()->isVisible();
        return state;
    }
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << showMenuAction(); }
    void doAction(const QString &name) override
    {
        if (name == showMenuAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }
};

// Answers in the numbers of the steps while the slider itself goes on counting positions. It keeps
// its own copy of the two functions.
class StepsAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    StepsAccessible(QAbstractSlider *slider, const Steps &steps) : QAccessibleWidget(slider, QAccessible::Slider), _steps(steps) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt reaches the value methods through this cast; without it the slider's numbers would
        // not be found here.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return _steps.shown(slider()->value());
        // The description is what is said after the value: the value again, in its words.
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return _steps.shown(slider()->value());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return _steps.number(slider()->value()); }
    void setCurrentValue(const QVariant &value) override
    {
        // The nearest step to the number asked for.
        int best = slider()->minimum();
        // Every step is tried, so the numbers need not be evenly spaced or rising. With steps 0,
        // 1, 2 meaning 50, 75, 100, a request for 90 is off by 40, 15 and 10 and picks step 2. The
        // strict comparison keeps the lower step on a tie: 62.5 picks step 0.
        for (int step = slider()->minimum(); step <= slider()->maximum(); ++step)
            if (std::abs(_steps.number(step) - value.toDouble()) < std::abs(_steps.number(best) - value.toDouble()))
                best = step;
        slider()->setValue(best);
    }
    QVariant maximumValue() const override { return _steps.number(slider()->maximum()); }
    QVariant minimumValue() const override { return _steps.number(slider()->minimum()); }
    QVariant minimumStepSize() const override
    {
        // The distance between the first two steps stands for the whole range. The number function
        // is called with minimum + 1 whatever the maximum is, so it has to accept that position.
        return std::abs(_steps.number(slider()->minimum() + 1) - _steps.number(slider()->minimum()));
    }

private:
    QAbstractSlider *slider() const { return static_cast<QAbstractSlider *>(widget()); }
    Steps _steps;
};

// The box around a labelled field: Qt counts it as focused with its field (the field is its focus
// proxy), and a screen reader that asks what has the focus would be told of an unnamed filler.
class FieldBoxAccessible final : public QAccessibleWidget {
public:
    explicit FieldBoxAccessible(QWidget *box) : QAccessibleWidget(box, QAccessible::Grouping) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        state.focusable = false;
        return state;
    }
};

// Decides from the object alone and ignores the class name Qt passes. Returning null lets Qt ask
// the next factory, which is how unmarked buttons, editable combo boxes and sliders without steps
// keep their usual description.
QAccessibleInterface *describe(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto *button = qobject_cast<QAbstractButton *>(object); button && button->property(kTabProperty).toBool())
        return new TabAccessible(button);
    if (auto *field = qobject_cast<TextField *>(object))
        return new FieldBoxAccessible(field);
    if (auto *combo = qobject_cast<QComboBox *>(object); combo && !combo->isEditable())
        return new ComboAccessible(combo);
    // The holder class has no meta-object of its own, so it is looked up as a plain QObject by
    // name and then checked with dynamic_cast. Only direct children count, so a slider nested
    // deeper cannot lend its steps.
    if (auto *slider = qobject_cast<QAbstractSlider *>(object))
        if (auto *holder = dynamic_cast<StepsHolder *>(
                slider->findChild<QObject *>(QLatin1String(kStepsProperty), Qt::FindDirectChildrenOnly)))
            return new StepsAccessible(slider, holder->steps);
    return nullptr;
}

} // namespace

void install()
{
    // Factories are asked newest first, so this one is asked before Qt's own.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(describe);
}

namespace {

// A description made before the widget was marked (naming a widget makes one) is dropped, so the
// next question makes the new one.
void forgetDescription(QWidget *widget)
{
    // The query makes a description if none is cached yet, and that one is dropped as well. Qt's
    // cache owns it, so it is removed by its id and not with a plain delete.
    if (QAccessibleInterface *told = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(told));
}

} // namespace

// The mark only takes effect on a QAbstractButton, since the factory checks the type before it
// reads the property.
void markAsTab(QWidget *widget)
{
    widget->setProperty(kTabProperty, true);
    forgetDescription(widget);
}

void describeSteps(QAbstractSlider *slider, std::function<QString(int)> shown, std::function<double(int)> number)
{
    auto *holder = new StepsHolder(Steps{std::move(shown), std::move(number)}, slider);
    // The name has to be set, as the factory finds the holder by nothing else.
    holder->setObjectName(QLatin1String(kStepsProperty));
    forgetDescription(slider);
}

} // namespace zq::AccessibleRoles
