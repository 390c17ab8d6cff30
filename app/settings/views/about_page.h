#pragma once

#include <QWidget>

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

namespace zq {

class Button;
class LinkOpener;
class SettingsCard;
class Updater;

// The "About & help" category: the running version with the update card, the intro again, the
// frequently asked questions and the links to the policies and the maker's address.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    // Without an updater the version is the build's own and there is no update card. `replayIntro`
    // shows the tour again over the window of the widget it is given.
    AboutPage(Updater *updater, LinkOpener &links, std::function<void(QWidget *)> replayIntro,
              QWidget *parent = nullptr);

    // The questions and their answers, in their order.
    static QList<std::pair<QString, QString>> questions();

    // A text button that hands `address` to the opener.
    Button *link(const QString &label, const QUrl &address);

private:
    void _refresh();

    Updater *_updater;
    LinkOpener &_links;
    SettingsCard *_updates;
};

} // namespace zq
