// The partner accents and the sender's spot of the street, studio and fair scenes, side by side.
#include "zq_scenes/tests/scene_probe.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

namespace {

// Replaces just the default avatar with one flat colour; title, detail and the other inputs keep
// their defaults, so motion stays on and the partner flag off.
SceneInputs withSquare()
{
    SceneInputs inputs;
    inputs.avatar = zq::testing::solidPicture(QColor(40, 200, 90));
    return inputs;
}

struct PartnerCase {
    const char *id;
    QSize size;
    std::optional<double> sameAt;  // the accent cannot show yet
    std::optional<double> otherAt; // the accent shows
    // When set, partner and plain frames must match at eight sampled times; such rows leave both
    // optionals empty, which skips the single-time checks.
    bool neverDiffers = false;
};

} // namespace

TEST(SceneAccents, ThePartnerAccentShowsOnlyWhereItIs)
{
    const QSize stage(720, 450);
    const PartnerCase cases[] = {
        {"butterflies", stage, std::nullopt, std::nullopt, true},
        {"painting", stage, std::nullopt, std::nullopt, true},
        {"parade", stage, 2.2, 3.0},
        {"rain", stage, 1.4, 2.0},
        {"fairground", QSize(720, 450), 0.0, 2.0},
        {"plush", stage, std::nullopt, 0.0},
        {"puzzle", stage, std::nullopt, 5.2},
    };
    for (const PartnerCase &c : cases) {
        SCOPED_TRACE(c.id);
        // Both inputs share one avatar and differ in the partner flag alone, so an unequal frame
        // can only come from that flag.
        SceneInputs plain = withSquare(), partner = plain;
        partner.partner = true;
        if (c.neverDiffers) {
            for (double t : {0.0, 1.0, 2.0, 3.0, 3.5, 4.2, 5.4, 6.4})
                EXPECT_EQ(renderScene(c.id, c.size, t, partner), renderScene(c.id, c.size, t, plain)) << t;
        }
        // Tests whether a time is given, not its value: the fairground's 0.0 is still compared.
        if (c.sameAt) {
            EXPECT_EQ(renderScene(c.id, c.size, *c.sameAt, partner), renderScene(c.id, c.size, *c.sameAt, plain));
        }
        if (c.otherAt) {
            EXPECT_NE(renderScene(c.id, c.size, *c.otherAt, partner), renderScene(c.id, c.size, *c.otherAt, plain));
        }
    }
}

TEST(SceneAccents, TheSenderStandsOnItsSpot)
{
    const struct {
        const char *id;
        double spot;
        // The zoom reached at the scene's length, less 1: 0.04 is undone below as a zoom of 1.04.
        double zoomAmount;
        bool hiddenAtStart;
    } cases[] = {
        {"butterflies", 240, 0.04, false}, {"plush", 250, 0.045, true}, {"parade", 230, 0.035, true},
        {"rain", 330, 0.045, true},        {"painting", 230, 0.04, true}, {"puzzle", 220, 0.05, true},
        {"fairground", 230, 0.04, true},
    };
    const QSize size(1440, 900);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const double length = *cinemaLength(QString::fromLatin1(c.id));
        SceneInputs with = withSquare(), without = with;
        without.avatar = QImage();
        with.reduceMotion = without.reduceMotion = true;
        // Only the avatar differs between the two frames, so the box around the changed pixels is
        // where the sender is drawn.
        const QRect changed = zq::testing::detail::difference(renderScene(c.id, size, length, with),
                                                              renderScene(c.id, size, length, without));
        // An empty box has no meaningful centre, so the test ends here, leaving later scenes
        // unchecked.
        ASSERT_FALSE(changed.isEmpty());
        const double centre = changed.left() + changed.width() / 2.0;
        // A box starting at pixel 200 and 80 wide has its centre at 240, which is then taken back
        // to stage units and may miss the spot by 10.
        EXPECT_NEAR(zq::testing::pixelToStageX(QSizeF(size), 1 + c.zoomAmount, centre), c.spot, 10);
        if (c.hiddenAtStart) {
            // Built afresh because the inputs above have reduced motion set, and this check needs
            // the moving show's first frame.
            SceneInputs early = withSquare(), none = early;
            none.avatar = QImage();
            EXPECT_EQ(renderScene(c.id, size, 0, early), renderScene(c.id, size, 0, none));
        }
    }
}
