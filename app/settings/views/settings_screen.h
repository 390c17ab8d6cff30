#pragma once

#include "app/state/nav.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace zq {

class LinkOpener;
struct AppServices;

// The settings section: the categories as a list at the side in a wide window, or as a strip of
// chips along the top in a narrow one, and the page of the selected category in a scrolling frame
// that keeps each category's own position while the screen lives.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    // Wider than this (the whole window, in points), the list sits at the side.
    static constexpr int wideAbove = 880;
    static constexpr int listWidth = 250;
    static constexpr int pageWidth = 680;

    SettingsScreen(const AppServices &services, SettingsCategory first, QWidget *parent = nullptr);
    SettingsScreen(const AppServices &services, SettingsCategory first, LinkOpener &links, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // The categories offered, in their order.
    static QList<SettingsCategory> offered();
    static QString label(SettingsCategory category);
    static QString description(SettingsCategory category);

    SettingsCategory category() const { return _category; }
    void select(SettingsCategory category);
    bool wide() const { return _wide; }
    // The page now shown, and the frame that scrolls it.
    QWidget *page() const { return _page; }
    QScrollArea *frame() const { return _frame; }
    // The "Update" pill of the list's about tile is showing.
    bool updateBadgeShown() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_makePage(SettingsCategory category);
    void _updateLayout();
    void _refreshSelection();
    void _watchWindow();

    const AppServices &_services;
    LinkOpener &_links;
    SettingsCategory _category;
    bool _wide = true;
    QWidget *_list;
    QWidget *_verticalLine;
    QWidget *_strip;
    QWidget *_horizontalLine;
    QScrollArea *_frame;
    QLabel *_headline;
    QLabel *_description;
    QWidget *_holder;
    QPointer<QWidget> _page;
    QHash<int, int> _positions;
    // The position the new page goes to once it is laid out; -1: none waiting.
    int _restore = -1;
    QPointer<QWidget> _watched;
};

} // namespace zq
