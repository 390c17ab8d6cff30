#pragma once

#include <QList>
#include <QString>

namespace zq {

// One page of the intro tour: a drawn character playing a gesture above a title and a short text.
struct IntroPage {
    QString title;
    QString body;
    QString gesture;
    QString character; // a character identifier; its default look
};

// The seven pages of the intro tour. The last one speaks of screen shares, and only a build whose
// window really stays out of captures may promise that.
class IntroPages {
public:
    static QList<IntroPage> pages(bool hiddenFromCaptures);
    // Whether this build keeps its window out of screen captures (macOS does; X11 cannot).
    static bool hiddenFromCapturesHere();
};

} // namespace zq
