#pragma once

#include "app/watch/views/done_fade.h"

#include <QWidget>

#include <optional>

namespace zq {

// One check line of a stage card: a round mark, a white tick on green when done and grey "more"
// dots otherwise, then the text, darker when done. A line made in place of one that showed the
// other state (the card is built anew on every change) turns its mark over 300 ms.
class StageCheck : public QWidget {
    Q_OBJECT
public:
    // `was` is what the line in its place showed before, if anything.
    StageCheck(bool done, const QString &text, Timers &timers, bool reduced, std::optional<bool> was = std::nullopt,
               QWidget *parent = nullptr);

    bool done() const { return _fade.done(); }
    // How far the mark has turned to the green tick, 0 to 1.
    double markProgress() const { return _fade.progress(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DoneFade _fade;
};

} // namespace zq
