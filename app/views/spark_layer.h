#pragma once

#include <QString>

class QWidget;

namespace zq {

struct AppServices;
struct SparkShow;

// The full-window spark player of the root view, kept apart from the app's theme: the player's
// painting kit has names of its own.
class SparkLayer {
public:
    // A new player of `show` over `parent`; when it is over it tells the central state.
    static QWidget *make(const SparkShow &show, const AppServices &services, QWidget *parent);
    // Whether the player has told that its show is over.
    static bool done(const QWidget *player);
    // The shipped picture of a character, the fox when there is none; empty when no picture file
    // is found at all.
    static QString characterPicture(const QString &character);
};

} // namespace zq
