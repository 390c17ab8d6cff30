#pragma once

#include <QObject>

namespace zq {

// The sidebar sections of the main window, in their order.
enum class Section { chats, zorli, watch, studio, settings };

// The settings screen's categories, in their order.
enum class SettingsCategory { profile, desktop, privacy, account, about };

// Where the main window stands: its section, and the category a new settings screen opens on.
class Nav : public QObject {
    Q_OBJECT
public:
    explicit Nav(QObject *parent = nullptr);

    Section section() const { return _section; }
    SettingsCategory settingsCategory() const { return _settingsCategory; }
    // Bumped at each request to open the settings; it keys the settings screen, so every request
    // builds it afresh.
    int openCount() const { return _openCount; }

    // Notifies only when something changed: the section, or the counter on going to the settings.
    void go(Section section);

signals:
    void changed();

private:
    Section _section = Section::chats;
    SettingsCategory _settingsCategory = SettingsCategory::profile;
    int _openCount = 0;
};

} // namespace zq
