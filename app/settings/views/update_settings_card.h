#pragma once

#include "app/ui/controls/settings_card.h"

class QLabel;

namespace zq {

class Button;
class Updater;

// The "App updates" card of the About page: the release on offer with its button, the check, and
// the updater's status line. It mirrors the updater and keeps no state of its own.
class UpdateSettingsCard : public SettingsCard {
    Q_OBJECT
public:
    explicit UpdateSettingsCard(Updater &updater, QWidget *parent = nullptr);

private:
    void refresh();

    Updater &_updater;
    QLabel *_notes;
    Button *_install;
    Button *_check;
    QLabel *_message;
};

} // namespace zq
