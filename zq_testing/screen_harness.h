#pragma once

// zq::testing::ScreenHarness: the one way screen tests take their pictures. It renders a widget in
// its current state at device pixel ratios 1 and 2 into
// build/pictures/screens/<area>/<screen>_<state>.png (and <screen>_<state>@2x.png), with the
// fixed font set, so the pictures repeat from run to run. Screens run on virtual time, so nothing
// moves between two shots unless the test moves time.
//
//   zq::testing::ScreenHarness shots("account", "sign_in");
//   shots.shoot(&screen, "create_error");   // gives the picture at ratio 1 as well

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace zq::testing {

class ScreenHarness {
public:
    ScreenHarness(QString area, QString screen);

    // Lays the widget out (shown offscreen) and writes both pictures; gives the one at ratio 1.
    QImage shoot(QWidget *widget, const QString &state);
    // The path that shoot() writes for a state at ratio 1.
    QString pathOf(const QString &state) const;

    // The picture of a laid-out widget at a device pixel ratio.
    static QImage render(QWidget *widget, qreal ratio);
    // Settles a widget: shown, laid out, every posted event delivered.
    static void settle(QWidget *widget);
    // The fixed fonts (DejaVu Sans as the application font) and a steady caret; done once.
    static void useFixedFonts();

private:
    QString _area;
    QString _screen;
};

} // namespace zq::testing
