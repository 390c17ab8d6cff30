/*
 * Checks how colours are built from numbers and hexadecimal text, then mixed and faded. Results
 * are compared as exact colours and channel values, or as alphaF within a small tolerance. Weights
 * and opacities outside 0 to 1, and NaN, each have a fixed result that callers may rely on.
 */
#include "zq_paint/colour.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zq;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(Colour, FromANumber)
{
    const QColor rose = rgb(0xD1364B);
    EXPECT_EQ(rose.rgba(), qRgba(0xD1, 0x36, 0x4B, 255));
    EXPECT_EQ(rgb(0xD1364B, 1.5).alpha(), 255);
    EXPECT_EQ(rgb(0xD1364B, -1).alpha(), 0);
    EXPECT_EQ(rgb(0x102030, kNaN).alpha(), 0);
    EXPECT_EQ(rgb(0x7FD1364B), rose); // only the low 24 bits count
    EXPECT_EQ(rgb(0xFFFFFFFFD1364BLL), rose);
    EXPECT_EQ(rgb(0x000000), QColor(0, 0, 0)); // a zero is a number, not a null text
}

TEST(Colour, FromHexadecimalText)
{
    const QColor blush = rgb("E98F8B", 0.55);
    EXPECT_EQ(blush.red(), 0xE9);
    EXPECT_EQ(blush.green(), 0x8F);
    EXPECT_EQ(blush.blue(), 0x8B);
    // One alpha step is 1/255, so rounding moves a value by less than 0.002: 0.55 is stored as
    // 140/255, about 0.549.
    EXPECT_NEAR(blush.alphaF(), 0.55, 0.002);
    EXPECT_EQ(rgb("80E98F8B"), rgb("E98F8B")); // an eight-digit text keeps its last six digits, opaque
    EXPECT_EQ(rgb("E98F8B"), rgb(0xE98F8B));
    EXPECT_EQ(rgb("not a colour"), QColor(0, 0, 0));
    // The third argument is the colour that unreadable text gives; without it the result is opaque
    // black, as above.
    EXPECT_EQ(rgb(QStringLiteral("zz"), 1, rgb("3D2E33")), rgb("3D2E33"));
    EXPECT_FALSE(tryRgb(QStringLiteral("")).has_value());
    EXPECT_FALSE(tryRgb(QStringLiteral("-FF")).has_value());
    EXPECT_FALSE(tryRgb(QStringLiteral("0xFF")).has_value());
    EXPECT_EQ(rgb("FFFFFF", 7).alphaF(), 1.0f);
    EXPECT_EQ(rgb("FFFFFF", -1).alphaF(), 0.0f);
}

TEST(Colour, MixClampsItsWeight)
{
    const QColor a = rgb("102030"), b = rgb("F0E0D0", 0.5);
    EXPECT_EQ(mix(a, b, 0), a);
    EXPECT_EQ(mix(a, b, 1), b);
    EXPECT_EQ(mix(a, b, 2), b);
    EXPECT_EQ(mix(a, b, -1), a);
    EXPECT_EQ(mix(a, b, kNaN), a);
    // Unclamped, a weight of 3 would take red to 16 + 3 × 239 = 733.
    EXPECT_EQ(mix(a, rgb("FFFFFF"), 3), QColor(255, 255, 255));
    EXPECT_EQ(mix(rgb(0x000000, 0), rgb(0xFFFFFF), 2), rgb(0xFFFFFF));
    const QColor half = mix(rgb(0x000000), rgb(0xC8C8C8), 0.5);
    EXPECT_EQ(half.red(), 100);
    EXPECT_EQ(mix(rgb(0x000000, 0), rgb(0x000000, 1), 0.5).alpha(), 128); // alpha blends too
}

TEST(Colour, AlphaReplacedOrFaded)
{
    const QColor half = rgb(0x336699, 0.5);
    EXPECT_NEAR(withAlpha(half, 0.2).alphaF(), 0.2, 0.002);
    EXPECT_EQ(withAlpha(half, 3).alpha(), 255);
    // NaN gives full opacity here but full transparency in faded() below.
    EXPECT_EQ(withAlpha(half, kNaN).alpha(), 255);
    EXPECT_NEAR(faded(half, 0.5).alphaF(), 0.25, 0.002);
    // The product is capped, not the factor: a factor capped at 1 would leave the alpha at 128.
    EXPECT_EQ(faded(half, 4).alpha(), 255);
    EXPECT_EQ(faded(half, kNaN).alpha(), 0);
    EXPECT_EQ(faded(half, 0.5).rgb(), half.rgb()); // only the alpha changes
}
