// The store of kept pictures stays within its bytes and, once full, drops the picture used least
// recently, never one still in use.

#include "zq_scenes/kit/scene_sprites.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// A picture of a quarter of the store's bytes, so four fill it.
QImage quarter()
{
    const int side = 1024;
    const int rows = int(SceneSprites::kMaxBytes / 4 / (side * 4));
    QImage image(side, rows, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TEST(KeptStore, DropsTheLeastRecentlyUsedOnceFull)
{
    SceneSprites::clear();
    int made[6] = {};
    auto keep = [&](int id) {
        SceneSprites::kept(quint64(id), [&] {
            ++made[id];
            return quarter();
        });
    };
    for (int id = 0; id < 4; ++id)
        keep(id);
    keep(0); // used again: now the most recent
    keep(4); // the store is full: the least recently used, 1, goes
    keep(5); // then 2
    EXPECT_LE(SceneSprites::bytes(), SceneSprites::kMaxBytes);
    for (int id : {0, 3, 4, 5})
        keep(id);
    EXPECT_EQ(made[0], 1);
    EXPECT_EQ(made[3], 1);
    EXPECT_EQ(made[4], 1);
    EXPECT_EQ(made[5], 1);
    keep(1);
    EXPECT_EQ(made[1], 2) << "1 was dropped and made again";
    SceneSprites::clear();
    EXPECT_EQ(SceneSprites::bytes(), 0);
}
