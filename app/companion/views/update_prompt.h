#pragma once

#include <QWidget>

class QLabel;

namespace zq {

class Updater;

// The card "A little update is ready ♡" over the app while the updater has a release to prompt
// about; hidden otherwise, so the page below keeps the pointer. Installing comes with the updater.
class UpdatePrompt : public QWidget {
    Q_OBJECT
public:
    // `updater` may be none: nothing is ever offered.
    explicit UpdatePrompt(Updater *updater, QWidget *parent = nullptr);

    bool offering() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    Updater *_updater;
    QWidget *_card;
    QLabel *_version;
};

} // namespace zq
