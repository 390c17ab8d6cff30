/*
 * These tests feed small samples to the functions declared in include_rules.h and compare what
 * comes back. The first hands brokenRule a table of single includes, the second gives includesOf a
 * short source text, and the third lets check walk a folder tree made for the purpose. The two
 * rule-based tests start from the same sample rules, which stand in for the header list and folder
 * names that main would read from its arguments. No test shares changeable state with another, so
 * they can run in either order or alone.
 */
#include "../include_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace zq::include_rules;

namespace {

// Gives each caller a fresh copy, so the tree test can swap the folders without touching the
// table's rules.
Rules rules()
{
    Rules r;
    // Both spellings of one header are listed because an include can be written either way:
    // <QWidget> and <qwidget.h> are separate names in the set. QWidgetMapper is left out on
    // purpose, since a row in the table expects a longer name that merely begins like a listed one
    // to pass.
    r.widgetHeaders = {"QWidget", "qwidget.h", "QApplication", "QLabel", "QStyleOption", "QGraphicsView"};
    // A quoted include that begins with one of these names is read from the repository root. Names
    // such as "gift_parts.h" or "fixed_random.h" begin with none of them, so they count as
    // relative to the including file.
    r.topFolders = {"app", "host", "platform", "backend", "zq_core", "zq_api", "zq_scenes", "zq_raster", "zq_motion", "zq_paint", "zq_testing", "bench", "tools"};
    return r;
}

// The line number 1 is a filler in both helpers, since the table looks only at whether a rule is
// broken and not at where.
Include angled(std::string name) { return Include{std::move(name), false, 1}; }
Include quoted(std::string name) { return Include{std::move(name), true, 1}; }

} // namespace

// Holds the layers' rules as examples, one row for each file and include with the expected
// verdict. When a rule changes on purpose, its rows change with it; a new rule needs at least one
// row that breaks it and one close by that does not.
TEST(IncludeRules, EachRuleFromATable)
{
    // The verdict depends on the pair, not on the include alone: "zq_raster/lanes/byte_mul_p.h" is
    // refused from gift.cpp but accepted from rain.cpp. Spelling must not matter either.
    // "../../host/main_window.h" written in app/state/ leads to host/main_window.h and is refused
    // like the rooted form, and writing a repository header in angle brackets does not exempt it.
    struct Case {
        const char *file;
        Include include;
        bool broken;
    } cases[] = {
        // The layers.
        {"zq_raster/light/added_glow.cpp", quoted("zq_scenes/kit/scene_sprites.h"), true},
        {"zq_raster/light/added_glow.cpp", quoted("zq_raster/raster.h"), false},
        {"zq_raster/strokes/on_thread_fill.cpp", quoted("zq_motion/character/painter.h"), true},
        // The characters: the raster's public header only.
        {"zq_motion/character/painter.cpp", quoted("zq_raster/raster.h"), false},
        {"zq_motion/character/painter.cpp", quoted("zq_raster/lanes/byte_mul_p.h"), true},
        // A scene: the kit, the raster's public header, the table and its own parts only.
        {"zq_scenes/scenes/gift.cpp", quoted("zq_scenes/kit/cinema_kit.h"), false},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_raster/raster.h"), false},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_scenes/cinema.h"), false},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_paint/geometry.h"), false},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_scenes/scenes/gift_parts.h"), false},
        {"zq_scenes/scenes/gift_parts.cpp", quoted("gift_parts.h"), false},
        {"zq_scenes/scenes/gift.cpp", angled("QPainter"), false},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_raster/lanes/byte_mul_p.h"), true},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_raster/coverage/coverage_raster_p.h"), true},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_scenes/scenes/rain_parts.h"), true},
        {"zq_scenes/scenes/gift.cpp", quoted("rain.cpp"), true},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_scenes/show_frame.h"), true},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_motion/pose.h"), true},
        {"zq_scenes/scenes/rain.cpp", quoted("zq_raster/lanes/byte_mul_p.h"), false},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_scenes/kit/frame_probe.h"), false},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_scenes/frame_probe.h"), true},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_scenes/scenes/hearts.h"), true},
        {"zq_scenes/scenes/gift.cpp", quoted("../scenes/hearts.h"), true},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_scenes/kit/cinema_kit_p.h"), false},
        // Until they move into the raster, the special cases still in cinema*/ by name, and nothing else there.
        {"zq_scenes/scenes/gift.cpp", quoted("zq_scenes/cinema_d/laid_ring.h"), false},
        {"zq_scenes/scenes/gift.cpp", quoted("../cinema_a/around.h"), false},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_scenes/cinema_d/laid_ring.cpp"), true},
        {"zq_scenes/scenes/gift.cpp", quoted("zq_scenes/cinema_a/birthday.h"), true},
        {"zq_raster/strokes/laid_ring.cpp", quoted("zq_scenes/cinema_d/laid_ring.h"), true},
        // The kit lies below the scenes.
        {"zq_scenes/kit/velvet.cpp", quoted("zq_scenes/scenes/movie.h"), true},
        {"zq_scenes/kit/velvet.cpp", quoted("zq_scenes/cinema_c/copied_band.h"), false},
        {"zq_scenes/kit/velvet.cpp", quoted("zq_scenes/kit/scene_sprites.h"), false},
        {"zq_core/prefs.cpp", quoted("app/state/app_state.h"), true},
        {"zq_api/relay_client.cpp", angled("host/main_window.h"), true},
        {"zq_testing/harness.cpp", quoted("app/views/root_view.h"), true},
        {"zq_api/relay_client.cpp", quoted("zq_core/clock.h"), false},
        {"app/app_main.cpp", quoted("host/main_window.h"), true},
        {"app/state/app_state.cpp", quoted("../../host/main_window.h"), true},
        {"platform/method_channel.cpp", quoted("app/app_main.h"), true},
        {"backend/relay_service.cpp", quoted("host/login_item.h"), true},
        {"host/main.cpp", quoted("app/app_main.h"), false},
        {"zq_crypto/tests/keys_test.cpp", quoted("fixed_random.h"), false},
        // Widgets only on the UI side.
        {"app/state/app_state.h", angled("QWidget"), true},
        {"app/state/app_state.h", angled("qwidget.h"), true},
        {"app/services/quick_hug.cpp", angled("QtWidgets/QLabel"), true},
        {"app/services/quick_hug.cpp", angled("QtWidgets"), true},
        {"zq_scenes/stage.cpp", angled("QGraphicsView"), true},
        {"platform/method_channel.h", angled("QStyleOption"), true},
        {"app/app_main.cpp", angled("QApplication"), true},
        {"app/state/app_state.h", angled("QWidgetMapper"), false}, // not a widget header, only a longer name
        {"app/state/app_state.h", angled("QImage"), false},
        {"app/ui/theme.h", angled("QWidget"), false},
        {"app/views/root_view.h", angled("QWidget"), false},
        {"app/settings/views/settings_screen.h", angled("QWidget"), false},
        // The app's shell and the studio keep their logic free of widgets like every area.
        {"app/shell/system_tray.cpp", angled("QApplication"), true},
        {"app/shell/window_manager_host.cpp", angled("QWidget"), true},
        {"app/studio/avatar_studio_state.cpp", angled("QWidget"), true},
        {"app/studio/views/avatar_studio.cpp", angled("QWidget"), false},
        {"app/services/views/dialog_picture_picker.cpp", angled("QWidget"), false},
        {"app/services/picture_picker.h", angled("QLabel"), true},
        {"zq_scenes/ui/spark_player.h", angled("QWidget"), false},
        {"platform/ui/app_window.h", angled("QWidget"), false},
        {"host/main_window.h", angled("QWidget"), false},
        {"app/tests/app_main_test.cpp", angled("QWidget"), false},
        {"zq_motion/tools/demo/demo_main.cpp", angled("QApplication"), false},
        {"zq_testing/test_main.cpp", angled("QApplication"), false},
        {"bench/bench_scenes.cpp", angled("QWidget"), false},
        {"app/views.cpp", angled("QWidget"), true}, // a file named like the folder is not in it
        // Platform headers only in platform/, host/ and zq_media/.
        {"app/services/quick_hug.cpp", angled("X11/Xlib.h"), true},
        {"app/services/quick_hug.cpp", angled("xcb/xcb.h"), true},
        {"zq_core/prefs.cpp", angled("QDBusConnection"), true},
        {"zq_core/prefs.cpp", angled("QtDBus/QDBusInterface"), true},
        {"app/tests/quick_hug_test.cpp", angled("xcb/xproto.h"), true},
        {"platform/linux/x11_global_hot_keys.cpp", angled("xcb/xcb.h"), false},
        {"host/power_monitor.h", angled("QDBusConnection"), false},
        // D-Bus belongs to the desktop's services, not to the media layer.
        {"zq_media/gst_rtc_stack.cpp", angled("QDBusConnection"), true},
        {"zq_media/tests/gst_screen_share_test.cpp", angled("QCoroDBusPendingReply"), true},
        {"platform/linux/portal_screen_cast.cpp", angled("QCoroDBusPendingReply"), false},
        // GStreamer and GLib belong to the media layer.
        {"zq_watch/web_rtc_call.cpp", angled("gst/gst.h"), true},
        {"app/watch/watch_room.cpp", angled("glib-object.h"), true},
        {"zq_media/gst_rtc_stack.cpp", angled("gst/webrtc/webrtc.h"), false},
        {"zq_media/tests/gst_rtc_stack_test.cpp", angled("gst/gst.h"), false},
        {"platform/linux/portal_screen_cast.cpp", angled("gst/gst.h"), true},
        {"host/main.cpp", angled("glib.h"), true},
    };
    // Built once, because brokenRule takes the rules as const and no row can alter them for the
    // next.
    const Rules r = rules();
    for (const Case &c : cases) {
        // Names the row in a failure message; without it, a failure would show just two differing
        // booleans from somewhere in the loop.
        SCOPED_TRACE(std::string(c.file) + " includes " + c.include.name);
        // The optional is reduced to present or absent, so the wording of a rule can change
        // without touching the table. EXPECT rather than ASSERT lets the remaining rows run after
        // a failure.
        EXPECT_EQ(brokenRule(r, c.file, c.include).has_value(), c.broken);
    }
}

// Covers the forms an include line can take: spaces around the hash sign, a trailing comment of
// either kind, a commented-out include and another directive.
TEST(IncludeRules, ReadsIncludeLinesWithTheirNumbersAndSkipsBlockComments)
{
    const std::vector<Include> found = includesOf("#include \"app/a.h\"\n"
                                                  "  #  include <QWidget>  // why\n"
                                                  "/* an example:\n"
                                                  "#include <QLabel>\n"
                                                  "*/\n"
                                                  "// #include <QLabel>\n"
                                                  "#include <xcb/xcb.h> /* the grab */\n"
                                                  "#define X 1\n");
    // Must be an ASSERT: with fewer than three results the indexing below would read past the end
    // of the vector.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, "app/a.h");
    EXPECT_TRUE(found[0].quoted);
    EXPECT_EQ(found[0].line, 1);
    EXPECT_EQ(found[1].name, "QWidget");
    EXPECT_FALSE(found[1].quoted);
    EXPECT_EQ(found[1].line, 2);
    EXPECT_EQ(found[2].name, "xcb/xcb.h");
    // Seven, not four: the lines inside the skipped block comment still count, otherwise reported
    // positions would not match the file.
    EXPECT_EQ(found[2].line, 7);
}

// Four sources include QWidget, and one of them is to be reported. The file in app/views may use
// widgets, and the two moc.cpp files lie in build folders, one recognisable by its name and the
// other by the CMakeCache.txt at its top.
TEST(IncludeRules, ATreeIsCheckedFileByFileAndBuildFoldersAreSkipped)
{
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X characters in place with a unique ending, so the pattern has to
    // be a writable string, and root may be taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "include_rules_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "app/state");
    fs::create_directories(root / "app/views");
    fs::create_directories(root / "build/app/state");
    fs::create_directories(root / "out/app/state");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before check reads it. It creates no folders, which is why the create_directories calls come
    // first.
    const auto write = [&root](const char *file, const char *text) { std::ofstream(root / file) << text; };
    write("app/state/a.cpp", "#include \"app/state/a.h\"\n\n#include <QWidget>\n");
    write("app/views/v.cpp", "#include <QWidget>\n");
    write("build/app/state/moc.cpp", "#include <QWidget>\n");
    write("out/CMakeCache.txt", "");
    write("out/app/state/moc.cpp", "#include <QWidget>\n");

    Rules r = rules();
    // Replaces the sample folders with those of this tree, as main does from its directory
    // listing. The build folders are named too, so being skipped does not depend on being missing
    // here.
    r.topFolders = {"app", "build", "out"};
    const std::vector<Violation> found = check(r, root);
    // Removed before the assertions, because a failing ASSERT leaves the function at once and the
    // folder would stay behind. The violations hold their own strings, so they remain valid.
    fs::remove_all(root);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].file, "app/state/a.cpp");
    EXPECT_EQ(found[0].line, 3);
    // A violation carries the include with its brackets, unlike Include::name, which holds the
    // bare name.
    EXPECT_EQ(found[0].include, "<QWidget>");
}
