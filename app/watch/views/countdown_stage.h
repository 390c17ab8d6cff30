#pragma once

#include "app/ui/tween.h"
#include "app/watch/views/couch_services.h"
#include "zq_core/timers.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace zq {

class Button;
class WatchRoom;

// The stage for watching on a TV or a phone: the title, where everyone should be on a large clock,
// a start field with "3, 2, 1, play!", and over the whole stage the big count while it runs. It
// reads the room five times a second while shown.
class CountdownStage : public QWidget {
    Q_OBJECT
public:
    CountdownStage(CouchServices services, WatchRoom &room, QWidget *parent = nullptr);
    ~CountdownStage() override;

    void refresh();

    // What the big count shows for the milliseconds left: "🍿" while more than three seconds
    // remain, then "3", "2", "1"; empty when the count-down is over.
    static QString countText(qint64 left);
    QString shownCount() const { return _count; }
    // How large the count stands now, 0.3 → 1 as it pops in.
    double countScale() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _start();

    CouchServices _services;
    WatchRoom &_room;
    QLabel *_title;
    QLabel *_clock;
    QLabel *_state;
    QLineEdit *_field;
    Button *_pause;
    QWidget *_frame;
    QWidget *_overlay;
    QString _count;
    Timers::Id _refresh = 0;
    Tween _pop;
};

} // namespace zq
