#pragma once

#include "app/ui/controls/sheet.h"
#include "zq_core/lifetime_guard.h"

#include <optional>

class QLabel;

namespace zq {

class E2ee;
class TextField;

// On a device that is already linked: the code a new device shows is typed here and approved.
// Failures keep the dialog open with their text; Return in the field approves like "Link" and does
// nothing while an approval runs.
class ApproveLinkDialog : public Sheet {
    Q_OBJECT
public:
    ApproveLinkDialog(QWidget *context, E2ee &e2ee);
    ~ApproveLinkDialog() override;

private:
    void refresh();
    QCoro::Task<void> approve();

    E2ee &_e2ee;
    bool _busy = false;
    bool _done = false;
    std::optional<QString> _error;
    QLabel *_intro;
    TextField *_field;
    QLabel *_doneText;
    QLabel *_errorLine;
    Button *_close;
    Button *_link;
    LifetimeGuard _lifetime;
};

} // namespace zq
