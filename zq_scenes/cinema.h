#pragma once

#include "zq_scenes/kit/cinema_kit.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string_view>

namespace zq {

// One spark that has a scene of its own, and the length of its show in seconds.
struct CinemaLength {
    std::string_view id;
    double seconds;
};

// The 24 scene sparks in dispatch order. The lengths hold whether or not a scene has landed yet.
inline constexpr std::array<CinemaLength, 24> cinemaSeconds{{
    {"lanterns", 6.6}, {"flowers", 6.2}, {"confetti", 6.0}, {"hearts", 6.2},     {"stars", 6.4},
    {"gift", 6.2},     {"birthday", 6.4}, {"rainbow", 6.4}, {"plane", 6.4},      {"bubbles", 6.2},
    {"picnic", 6.2},   {"beach", 6.6},   {"space", 6.6},   {"awards", 6.2},     {"movie", 6.6},
    {"window", 6.4},   {"tree", 6.4},    {"butterflies", 6.4}, {"plush", 6.2},  {"parade", 6.6},
    {"rain", 6.4},     {"painting", 6.4}, {"puzzle", 6.2}, {"fairground", 6.6},
}};

// Index of an id in the table, -1 when it is not there. Usable at compile time.
constexpr int cinemaIndex(std::string_view id)
{
    for (size_t i = 0; i < cinemaSeconds.size(); ++i)
        if (cinemaSeconds[i].id == id)
            return int(i);
    return -1;
}

// The table length of an id (exact, case-sensitive), nothing for any other id.
std::optional<double> cinemaLength(const QString &id);

// True when the id is in the table and its scene has registered itself: such a spark is drawn by
// its scene, every other by the fallback scene.
bool isCinema(const QString &id);

// Draws one frame of the scene of that id, clipped to the shot. Draws nothing for an id without a
// scene or for a shot without area.
void paintCinema(const QString &id, const Shot &shot);

// A scene: one whole frame from the shot alone, keeping nothing between frames.
using SceneFunction = void (*)(const Shot &shot);

// The registered scene ids in table order.
QStringList registeredCinemaScenes();

// The scene registered for a table id; nullptr for any other id or while none is.
SceneFunction cinemaScene(std::string_view id);

// Sets the scene of a table id and returns the one it replaces; nullptr unregisters. Ids outside
// the table are refused (nothing changes, nullptr is returned). Scenes use ZQ_CINEMA_SCENE instead.
SceneFunction setCinemaScene(std::string_view id, SceneFunction scene);

} // namespace zq

// Registers a scene from its own file, zq_scenes/scenes/<id>.cpp, which with its row in the table
// above is all a new scene takes:
//
//     namespace zq {
//     namespace {
//     void flowers(const Shot &shot) { ... }
//     } // namespace
//     } // namespace zq
//
//     ZQ_CINEMA_SCENE(flowers, zq::flowers)      // at global scope, below the function
//
// The id must be a spark of the table (checked while compiling). The build links every file of
// zq_scenes/scenes/ whole into each program, so the scene is registered before main() runs.
#define ZQ_CINEMA_SCENE(ID, FUNCTION)                                                                        \
    static_assert(::zq::cinemaIndex(#ID) >= 0, "not a spark of the scene table: " #ID);                     \
    namespace {                                                                                              \
    [[maybe_unused]] const bool zqCinemaSceneRegistered_##ID = (::zq::setCinemaScene(#ID, &FUNCTION), true); \
    }
