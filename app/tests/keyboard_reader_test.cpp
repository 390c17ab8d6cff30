// What a keyboard user and a screen reader get from the toolkit, driven offscreen: the focus ring
// around any control, Return on a focused button, the wheel over settings, scroll areas on the Tab
// walk, what the accessibility layer says about segments, tabs, combo boxes and sliders, and
// separators that keep one weight at a fractional density.

#include "app/home/views/friend_row.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/focus_hold.h"
#include "app/ui/controls/focus_ring.h"
#include "app/ui/controls/hairline.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/controls/rounded_panel.h"
#include "app/ui/controls/segmented_control.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/controls/toggle_switch.h"
#include "app/ui/keyboard_manners.h"
#include "app/ui/theme.h"
#include "zq_testing/screen_harness.h"
#include "zq_testing/test_paths.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zq {
namespace {

using testing::ScreenHarness;

// A window on the page colour with the app's manners and its focus ring, the controls placed at an
// offset inside it.
struct Page {
    Page()
    {
        AccessibleRoles::install();
        top.resize(420, 300);
        theme().apply(&top);
        top.setAutoFillBackground(true);
        inner = new QWidget(&top);
        inner->setGeometry(30, 20, 360, 260);
        column = new QVBoxLayout(inner);
        manners = new KeyboardManners(&top);
        ring = new FocusRing(&top);
    }
    void show()
    {
        top.show();
        ScreenHarness::settle(&top);
        QApplication::setActiveWindow(&top);
    }
    QWidget top;
    QWidget *inner;
    QVBoxLayout *column;
    KeyboardManners *manners;
    FocusRing *ring;
};

QColor at(const QImage &image, QPointF logical)
{
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(logical.x() * ratio), int(logical.y() * ratio));
}

// Within the smoothing of a curved edge.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// A focused control gets a ring in the focus colour outside it, with the page showing in the gap
// between, so the ring shows against a plum filled button and an on switch alike; the mouse hides
// it, a key brings it back.
TEST(FocusRingTest, ARingOutsideTheFocusedControlWithAGapOfPage)
{
    Page page;
    auto *filled = new Button(Button::Kind::filled, QStringLiteral("Sign in"));
    auto *on = new ToggleSwitch(QStringLiteral("Sound"), true, [](bool) {});
    page.column->addWidget(filled, 0, Qt::AlignLeft);
    page.column->addWidget(on, 0, Qt::AlignLeft);
    page.show();
    const Theme &t = theme();
    ScreenHarness shots(QStringLiteral("ui"), QStringLiteral("focus_ring"));
    for (QWidget *control : std::initializer_list<QWidget *>{filled, on}) {
        control->setFocus(Qt::TabFocusReason);
        ScreenHarness::settle(&page.top);
        ASSERT_EQ(page.ring->target(), control);
        const QImage picture = shots.shoot(&page.top, control->accessibleName().toLower().replace(u' ', u'_'));
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = ratio == 1.0 ? picture : ScreenHarness::render(&page.top, ratio);
            const QRect box(control->mapTo(&page.top, QPoint(0, 0)), control->size());
            const qreal middle = box.center().y() + 0.5;
            // Left of the control: the gap is page, then the ring in the focus colour.
            EXPECT_TRUE(near(at(image, {box.left() - 1.0, middle}), t.window())) << ratio;
            EXPECT_TRUE(near(at(image, {box.left() - FocusRing::kGap - 1.0, middle}), t.focus())) << ratio;
            EXPECT_TRUE(near(at(image, {box.left() - FocusRing::kGap - FocusRing::kWidth - 1.5, middle}), t.window()))
                << ratio;
            // The same below it, where the ring runs straight.
            const qreal centre = box.center().x() + 0.5;
            EXPECT_TRUE(near(at(image, {centre, box.bottom() + 1.0 + 0.5}), t.window())) << ratio;
            EXPECT_EQ(at(image, {centre, box.bottom() + 1.0 + FocusRing::kGap + 0.5}).rgb(), t.focus().rgb()) << ratio;
        }
    }
    // The focus colour is neither the page nor the fills it must show against.
    EXPECT_NE(t.focus().rgb(), t.accent().rgb());
    EXPECT_NE(t.focus().rgb(), t.window().rgb());

    QTest::mousePress(on, Qt::LeftButton);
    QTest::mouseRelease(on, Qt::LeftButton);
    EXPECT_EQ(page.ring->target(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(page.ring->target(), nullptr);
}

// Inside a scrolled list the ring follows its control as the list scrolls.
TEST(FocusRingTest, FollowsAControlThatScrolls)
{
    Page page;
    auto *scroll = new QScrollArea;
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    QList<Button *> buttons;
    for (int i = 0; i < 12; ++i) {
        buttons.append(new Button(Button::Kind::outlined, QStringLiteral("Row %1").arg(i)));
        rows->addWidget(buttons.last());
    }
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    page.column->addWidget(scroll);
    page.show();
    scroll->ensureWidgetVisible(buttons[10]);
    buttons[10]->setFocus(Qt::TabFocusReason);
    ScreenHarness::settle(&page.top);
    ASSERT_EQ(page.ring->target(), buttons[10]);
    const auto ringAt = [&] { return page.ring->geometry().center(); };
    const auto buttonAt = [&] { return buttons[10]->mapTo(&page.top, buttons[10]->rect().center()); };
    EXPECT_EQ(ringAt(), buttonAt());
    // Scrolled out of the list's sight, the ring goes with it.
    scroll->verticalScrollBar()->setValue(0);
    ScreenHarness::settle(&page.top);
    EXPECT_FALSE(page.ring->isVisible());
    scroll->ensureWidgetVisible(buttons[10]);
    ScreenHarness::settle(&page.top);
    EXPECT_TRUE(page.ring->isVisible());
    EXPECT_EQ(ringAt(), buttonAt());
    // Rows made again under it do not take the ring with them.
    delete scroll;
    ScreenHarness::settle(&page.top);
    EXPECT_EQ(page.ring->parentWidget(), &page.top);
}

// Return presses whatever button has the focus, as Space does: an outlined button, a drawn button
// of a screen, a friend's row.
TEST(KeyboardMannersTest, ReturnPressesTheFocusedButton)
{
    Page page;
    auto *outlined = new Button(Button::Kind::outlined, QStringLiteral("Use my recovery key instead"));
    auto *text = new Button(Button::Kind::text, QStringLiteral("New here? Create an account"));
    int selected = 0;
    auto *row = new FriendRow([&] { ++selected; }, [](bool) {});
    page.column->addWidget(outlined);
    page.column->addWidget(text);
    page.column->addWidget(row);
    page.show();
    int pressed = 0;
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{outlined, text}) {
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++pressed; });
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, key);
        }
    }
    EXPECT_EQ(pressed, 6);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        row->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), row); // a stop of its own
        QTest::keyClick(row, key);
    }
    EXPECT_EQ(selected, 2);
    // Told as a button named by the friend.
    FriendRow::Values ada;
    ada.name = QStringLiteral("Ada");
    row->setValues(ada);
    QAccessibleInterface *told = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->role(), QAccessible::Button);
    EXPECT_EQ(told->text(QAccessible::Name), QStringLiteral("Ada"));
    // A disabled button stays unpressed.
    outlined->setEnabled(false);
    QTest::keyClick(outlined, Qt::Key_Return);
    EXPECT_EQ(pressed, 6);
}

// While the page scrolls under the pointer, a slider and a combo box it passes keep their values
// and leave the wheel to the page; once focused they take it. The scroll area itself is no stop on the Tab walk.
TEST(KeyboardMannersTest, SlidersAndComboBoxesTakeTheWheelOnlyOnceFocused)
{
    Page page;
    auto *scroll = new QScrollArea;
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    auto *before = new Button(Button::Kind::outlined, QStringLiteral("Before"));
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 18);
    slider->setValue(8);
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("10 s"), QStringLiteral("30 s"), QStringLiteral("1 min")});
    combo->setCurrentIndex(1);
    rows->addWidget(before);
    rows->addWidget(slider);
    rows->addSpacing(400);
    rows->addWidget(combo);
    rows->addSpacing(400);
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    page.column->addWidget(scroll);
    page.show();
    EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);

    // A wheel turn over the control; true when the control left it to the widgets around it (the
    // window system's wheel events then go on to them: the page scrolls).
    const auto wheel = [](QWidget *over) {
        const QPointF at = over->rect().center();
        QWheelEvent event(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &event);
        return !event.isAccepted();
    };
    before->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(wheel(slider));
    EXPECT_EQ(slider->value(), 8);
    scroll->ensureWidgetVisible(combo);
    EXPECT_TRUE(wheel(combo));
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_FALSE(slider->hasFocus()); // the wheel gives no focus either
    EXPECT_EQ(slider->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus);

    slider->setFocus(Qt::TabFocusReason);
    scroll->ensureWidgetVisible(slider);
    EXPECT_FALSE(wheel(slider));
    EXPECT_NE(slider->value(), 8);
    combo->setFocus(Qt::TabFocusReason);
    scroll->ensureWidgetVisible(combo);
    EXPECT_FALSE(wheel(combo));
    EXPECT_NE(combo->currentIndex(), 1);
}

// What a screen reader is told: segments are radio buttons, the selected one checked; a tab is a
// page tab, selected while on; a combo box is named by its label with its choice as the value; a
// slider tells its value in the words of the page.
TEST(AccessibleRolesTest, SegmentsTabsComboBoxesAndSlidersSayWhatTheyAre)
{
    Page page;
    auto *segments = new SegmentedControl;
    segments->addSegment(QStringLiteral("always"), QStringLiteral("Always visible"));
    segments->addSegment(QStringLiteral("greets"), QStringLiteral("Only when someone greets me"));
    segments->addSegment(QStringLiteral("hidden"), QStringLiteral("Hidden"));
    segments->select(QStringLiteral("greets"));
    // The owner decides: a press that the owner does not follow leaves the selection as it was.
    QObject::connect(segments, &SegmentedControl::chosen, segments, [] {});
    auto *tab = new QPushButton(QStringLiteral("Greetings"));
    tab->setCheckable(true);
    tab->setChecked(true);
    AccessibleRoles::markAsTab(tab);
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("10 s"), QStringLiteral("30 s")});
    combo->setAccessibleName(QStringLiteral("Pop-up time"));
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 18);
    slider->setValue(8);
    slider->setAccessibleName(QStringLiteral("Avatar size"));
    AccessibleRoles::describeSteps(
        slider, [](int step) { return QString::number(60 + 5 * step) + QStringLiteral(" %"); },
        [](int step) { return double(60 + 5 * step); });
    auto *field = new TextField(QStringLiteral("Circle name"));
    for (QWidget *widget : std::initializer_list<QWidget *>{segments, tab, combo, slider, field})
        page.column->addWidget(widget);
    page.show();

    // A focused field says its label; the box around it does not claim the focus.
    field->setFocus(Qt::TabFocusReason);
    QAccessibleInterface *toldField = QAccessible::queryAccessibleInterface(field->edit());
    EXPECT_EQ(toldField->role(), QAccessible::EditableText);
    EXPECT_EQ(toldField->text(QAccessible::Name), QStringLiteral("Circle name"));
    EXPECT_TRUE(toldField->state().focused);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(field)->state().focused);

    for (const QString &value : {QStringLiteral("always"), QStringLiteral("greets"), QStringLiteral("hidden")}) {
        QAccessibleInterface *told = QAccessible::queryAccessibleInterface(segments->segment(value));
        ASSERT_NE(told, nullptr);
        EXPECT_EQ(told->role(), QAccessible::RadioButton) << value.toStdString();
        EXPECT_EQ(bool(told->state().checked), value == QStringLiteral("greets")) << value.toStdString();
    }
    QTest::mouseClick(segments->segment(QStringLiteral("hidden")), Qt::LeftButton);
    EXPECT_TRUE(segments->segment(QStringLiteral("greets"))->isChecked());
    EXPECT_FALSE(segments->segment(QStringLiteral("hidden"))->isChecked());

    QAccessibleInterface *toldTab = QAccessible::queryAccessibleInterface(tab);
    EXPECT_EQ(toldTab->role(), QAccessible::PageTab);
    EXPECT_TRUE(toldTab->state().selected);
    tab->setChecked(false);
    EXPECT_FALSE(toldTab->state().selected);

    QAccessibleInterface *toldCombo = QAccessible::queryAccessibleInterface(combo);
    EXPECT_EQ(toldCombo->role(), QAccessible::ComboBox);
    EXPECT_EQ(toldCombo->text(QAccessible::Name), QStringLiteral("Pop-up time"));
    EXPECT_EQ(toldCombo->text(QAccessible::Value), QStringLiteral("10 s"));

    QAccessibleInterface *toldSlider = QAccessible::queryAccessibleInterface(slider);
    EXPECT_EQ(toldSlider->role(), QAccessible::Slider);
    EXPECT_EQ(toldSlider->text(QAccessible::Name), QStringLiteral("Avatar size"));
    EXPECT_EQ(toldSlider->text(QAccessible::Value), QStringLiteral("100 %"));
    ASSERT_NE(toldSlider->valueInterface(), nullptr);
    EXPECT_EQ(toldSlider->valueInterface()->currentValue().toDouble(), 100.0);
    EXPECT_EQ(toldSlider->valueInterface()->minimumValue().toDouble(), 60.0);
    EXPECT_EQ(toldSlider->valueInterface()->maximumValue().toDouble(), 150.0);
    toldSlider->valueInterface()->setCurrentValue(72.0);
    EXPECT_EQ(slider->value(), 2); // 70 %, the nearest step
}

// The rows of device pixels a horizontal line of `colour` covers in column x.
int rowsOf(const QImage &image, int x, int fromY, int toY, const QColor &colour)
{
    int rows = 0;
    for (int y = fromY; y < toY; ++y)
        rows += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    return rows;
}

// The columns of device pixels a vertical line of `colour` covers in row y.
int columnsOf(const QImage &image, int y, int fromX, int toX, const QColor &colour)
{
    int columns = 0;
    for (int x = fromX; x < toX; ++x)
        columns += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    return columns;
}

// At a ratio of 1.5 every divider covers exactly one row of device pixels wherever it sits, and a
// card's border is as thick on every side; at 2 they are two.
TEST(HairlineTest, DividersAndCardBordersKeepOneWeightAtAnyDensity)
{
    QWidget top;
    top.resize(200, 240);
    theme().apply(&top);
    top.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QList<QWidget *> lines;
    for (int i = 0; i < 4; ++i) {
        column->addSpacing(7 + i); // odd and even positions
        lines.append(divider(&top));
        column->addWidget(lines.last());
    }
    auto *card = new SettingsCard(QStringLiteral("Card"), QString(), &top);
    column->addSpacing(5);
    column->addWidget(card);
    auto *panel = RoundedPanel::borderedCard(&top);
    panel->setFixedHeight(41);
    column->addSpacing(3);
    column->addWidget(panel);
    column->addStretch(1);
    ScreenHarness::settle(&top);
    const Theme &t = theme();
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        const QImage image = ScreenHarness::render(&top, ratio);
        image.save(testing::outputDir(QStringLiteral("screens/ui")) + QStringLiteral("/hairlines_%1.png").arg(ratio * 10));
        const int weight = ratio < 2 ? 1 : 2;
        for (QWidget *line : lines) {
            const int y = int(line->y() * ratio);
            EXPECT_EQ(rowsOf(image, 100, y - 3, y + 5, t.divider()), weight) << "ratio " << ratio << " at " << line->y();
        }
        for (QWidget *box : std::initializer_list<QWidget *>{card, panel}) {
            // Top and bottom border in the middle column, left and right border in the middle row.
            const int x = int((box->x() + box->width() / 2) * ratio);
            const int top = int(box->y() * ratio);
            const int bottom = int((box->y() + box->height()) * ratio);
            EXPECT_EQ(rowsOf(image, x, top - 2, top + 4, t.divider()), weight) << "ratio " << ratio;
            EXPECT_EQ(rowsOf(image, x, bottom - 4, bottom + 2, t.divider()), weight) << "ratio " << ratio;
            const int y = int((box->y() + box->height() / 2) * ratio);
            const int left = int(box->x() * ratio);
            const int right = int((box->x() + box->width()) * ratio);
            EXPECT_EQ(columnsOf(image, y, left - 2, left + 4, t.divider()), weight) << "ratio " << ratio;
            EXPECT_EQ(columnsOf(image, y, right - 4, right + 2, t.divider()), weight) << "ratio " << ratio;
        }
    }
}

} // namespace
} // namespace zq

namespace zq {
namespace {

// A page of controls with a card laid over it, as the app's layers are.
struct Layered {
    Layered()
    {
        top.resize(500, 400);
        theme().apply(&top);
        auto *column = new QVBoxLayout(&top);
        for (const char *name : {"Profile menu", "Chats", "Open Studio"}) {
            behind.append(new Button(Button::Kind::outlined, QString::fromUtf8(name)));
            column->addWidget(behind.last());
        }
        card = new QWidget(&top);
        card->setGeometry(top.rect());
        auto *rows = new QVBoxLayout(card);
        for (const char *name : {"I saved my recovery key", "Done"}) {
            own.append(new Button(Button::Kind::filled, QString::fromUtf8(name)));
            rows->addWidget(own.last());
        }
        card->hide();
        new FocusHold(card);
        top.show();
        ScreenHarness::settle(&top);
        QApplication::setActiveWindow(&top);
        behind[2]->setFocus(Qt::TabFocusReason);
    }
    QWidget top;
    QWidget *card;
    QList<QWidget *> behind;
    QList<QWidget *> own;
};

// While the card shows, the keyboard stays on it: 30 Tabs and 30 Shift+Tabs go round its own
// controls, focus put behind it comes back, and once it hides the focus is where it was.
TEST(FocusHoldTest, TheFrontCardKeepsTheKeyboardUntilItHides)
{
    Layered app;
    app.card->show();
    app.card->raise();
    EXPECT_EQ(QApplication::focusWidget(), app.own[0]);
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            EXPECT_TRUE(app.own.contains(QApplication::focusWidget())) << i;
        }
    }
    // Space on a control behind cannot happen: the focus never gets there.
    app.behind[1]->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(app.own.contains(QApplication::focusWidget()));
    app.own[1]->setFocus(Qt::TabFocusReason);
    app.card->hide();
    EXPECT_EQ(QApplication::focusWidget(), app.behind[2]);
}

// A dialog opened from the card holds the keyboard in front of it, and gives it back to the card.
TEST(FocusHoldTest, ASheetOverACardHoldsTheKeyboardAndGivesItBack)
{
    Layered app;
    app.card->show();
    app.card->raise();
    app.own[1]->setFocus(Qt::TabFocusReason);
    auto *sheet = new Sheet(app.own[1], QStringLiteral("Start fresh?"));
    sheet->addAction(Button::Kind::text, QStringLiteral("Cancel"), Sheet::cancelled);
    sheet->addAction(Button::Kind::filled, QStringLiteral("Start fresh"), 1);
    sheet->open();
    QList<QWidget *> stops;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops.append(QApplication::focusWidget());
        EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget())) << i;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), app.own[1]);
}

} // namespace
} // namespace zq
