#pragma once

// One computer signed in to the real local backend with its window, for the friends, reminders and
// first-run screens: the central state on real time (it talks to a real server), the screens' own
// timers (search pause, pop-up messages, motion) on virtual time.

#include "app/state/app_state.h"
#include "app/tests/app_on_backend.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/theme.h"
#include "zq_api/backend_config.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_motion/frame_source.h"
#include "zq_motion/motion_budget.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/real_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace zq::friendstest {

using zq::testing::realClock;
using zq::testing::realTimers;

struct Desk : testing::AppOnBackend {
    explicit Desk(testing::LocalBackend &backend)
        : AppOnBackend(BackendConfig::at(backend.baseUrl(), backend.publishableKey())), frames(ui, 30)
    {
        testing::ScreenHarness::useFixedFonts();
        window.resize(900, 720);
        theme().apply(&window);
        window.setAutoFillBackground(true);
        messenger = new Messenger(ui, &window);
        testing::runTask(state->start());
    }
    ~Desk()
    {
        // Cards the screens let go of with deleteLater hold characters tied to this desk's motion:
        // they go now, not in a later test's event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *child : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child != messenger)
                delete child;
        }
        state.reset();
    }

    bool signIn(const testing::TestUser &user) { return testing::runTask(state->signIn(user.email, user.password)); }

    // Puts a screen into the window at an offset, as a parent would. A screen that decides itself
    // whether it shows is made with the window as its parent and placed with `show` false.
    template <typename W>
    W *place(W *widget, const QRect &geometry, bool show = true)
    {
        if (widget->parentWidget() != &window)
            widget->setParent(&window);
        widget->setGeometry(geometry);
        if (show)
            widget->show();
        window.show();
        testing::ScreenHarness::settle(&window);
        return widget;
    }

    MotionServices motion() { return MotionServices{ui, ui, frames, budget}; }

    VirtualTime ui;
    TimerFrameSource frames;
    MotionBudget budget{ui};
    QWidget window;
    Messenger *messenger;
};

inline bool until(const std::function<bool()> &condition)
{
    return testing::pumpUntil(condition, 30000);
}

template <typename T = QWidget>
T *find(QWidget *root, const QString &name)
{
    for (T *widget : root->findChildren<T *>()) {
        if (widget->accessibleName() == name && widget->isVisibleTo(root->window()))
            return widget;
    }
    return nullptr;
}

inline QAbstractButton *button(QWidget *root, const QString &label)
{
    return find<QAbstractButton>(root, label);
}

inline QLineEdit *field(QWidget *root, const QString &name)
{
    return find<QLineEdit>(root, name);
}

// A label the user reads with exactly this text.
inline bool shows(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root->window()) && label->text() == text)
            return true;
    }
    return false;
}

inline Sheet *openSheet(QWidget *window)
{
    for (Sheet *sheet : window->findChildren<Sheet *>()) {
        if (!sheet->finished())
            return sheet;
    }
    return nullptr;
}

inline void type(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    emit edit->textEdited(text);
}

inline bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace zq::friendstest
