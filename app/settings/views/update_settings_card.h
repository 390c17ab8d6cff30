#pragma once

#include <QWidget>

class QLabel;

namespace zq {

class Button;
class Updater;

// The update controls inside the About page's "App updates" card: the release on offer with its
// button, the check, and the updater's status line. It mirrors the updater and keeps no state.
class UpdateSettingsCard : public QWidget {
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
