// Avatar pictures: the store of uploaded pictures against the local backend, the guarded loader of
// web pictures, which kind of picture stands for a profile, and the views that show them.

#include "app/avatars/avatar_scope.h"
#include "app/avatars/avatar_source.h"
#include "app/avatars/avatar_store.h"
#include "app/avatars/guarded_picture.h"
#include "app/avatars/picture_loader.h"
#include "app/avatars/views/avatar_image.h"
#include "app/avatars/views/presence_dot.h"
#include "app/avatars/views/character_view.h"
#include "app/avatars/views/drawn_character_image.h"
#include "app/tests/app_on_backend.h"
#include "zq_api/backend_config.h"
#include "zq_api/relay_client.h"
#include "zq_core/virtual_time.h"
#include "zq_motion/character/renderer.h"
#include "zq_motion/motion_budget.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/flat_png.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"

#include <QBuffer>
#include <QGridLayout>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

// A square of one colour, so any single pixel tells which picture arrived.
QByteArray png(int side, QColor colour = Qt::red)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: it starts with all bits set and is
// inverted at the end.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc ^= quint8(byte);
        // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header states `width` × `height`: what a hostile server would send.
QByteArray pngStating(int width, int height)
{
    QByteArray bytes = png(4);
    // PNG stores numbers with the highest byte first: 10000 is 0x2710 and becomes 00 00 27 10.
    auto put = [&bytes](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    // The signature takes 8 bytes, the chunk length 4 and the chunk type 4, so the width starts at
    // 16 and the height at 20.
    put(16, quint32(width));
    put(20, quint32(height));
    // Has to come after both sizes are written, since the checksum covers them: 4 bytes of type
    // and 13 of data, from offset 12. With a stale checksum a reader could refuse the file for
    // that instead of for its size.
    put(29, crc32(bytes.mid(12, 17)));
    return bytes;
}

// id and name are inserted last, so they win over the same keys in extra. An empty avatar leaves
// the key out altogether.
Profile person(const QString &id, QJsonObject avatar = {}, QJsonObject extra = {})
{
    extra.insert("id", id);
    extra.insert("name", "P");
    if (!avatar.isEmpty())
        extra.insert("avatar", avatar);
    return Profile(extra);
}

} // namespace

TEST(GuardedPicture, ReadsTheSizeFirstAndDecodesDownToTheShownSize)
{
    EXPECT_EQ(GuardedPicture::statedSize(pngStating(10000, 10000)), std::optional<QSize>(QSize(10000, 10000)));
    EXPECT_FALSE(GuardedPicture::decode(pngStating(10000, 10000)));
    // One pixel more than the 4096 that the next test decodes, and on one side only.
    EXPECT_FALSE(GuardedPicture::decode(pngStating(4097, 16)));
    EXPECT_FALSE(GuardedPicture::decode("not a picture"));
    // 400 comes down to the 80 asked for, whereas the picture of 40 below keeps its own size.
    const std::optional<QImage> small = GuardedPicture::decode(png(400), QSize(80, 80));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(80, 80));
    EXPECT_EQ(GuardedPicture::decode(png(40), QSize(80, 80))->size(), QSize(40, 40)); // never enlarged
}

TEST(GuardedPicture, NoPictureCostsMoreThanTheBudgetToDecode)
{
    // A flat colour survives scaling unchanged, so the pixel can be compared exactly.
    const QColor red(200, 40, 40, 255);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool shown;
    };
    // Files of a few hundred kilobytes at most, all real PNGs.
    const QList<Case> cases{
        {"16-bit 4096 x 4096: 128 MiB to decode", flatPng(4096, 4096, 16, red), false},
        {"16-bit 7000 x 7000: larger than any side allowed", flatPng(7000, 7000, 16, red), false},
        {"16-bit 2048 x 2048: 32 MiB", flatPng(2048, 2048, 16, red), true},
        {"8-bit 4096 x 4096: 64 MiB", flatPng(4096, 4096, 8, red), true},
    };
    // The cost is the decoded size, not the file size. At 16 bits a channel a pixel takes 8 bytes,
    // so 4096 x 4096 needs 128 MiB and is refused; at 8 bits it takes 4, which makes 64 MiB and
    // passes. A limit on the sides alone could not tell these two apart.
    for (const Case &c : cases) {
        const std::optional<QImage> image = GuardedPicture::decode(c.bytes, QSize(80, 80));
        ASSERT_EQ(image.has_value(), c.shown) << c.name;
        if (image) {
            EXPECT_EQ(image->size(), QSize(80, 80)) << c.name;
            EXPECT_EQ(image->pixelColor(40, 40).rgba(), red.rgba()) << c.name;
        }
    }
}

TEST(GuardedPicture, OrdinaryPicturesLookAsBefore)
{
    // A 1024 x 1024 PNG with alpha, and a photo, decoded as Qt's own reader decodes them.
    QImage drawn(1024, 1024, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared before painting.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 120, 220, 200));
    painter.drawEllipse(QRect(100, 200, 700, 600));
    // The painter has to let go of the image before it is saved.
    painter.end();
    // JPEG drops the alpha and changes pixels, which does no harm here: the expected image is
    // decoded from the same bytes.
    for (const char *format : {"PNG", "JPEG"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        drawn.save(&buffer, format);
        // The empty QSize is invalid and stands for the picture's own size, so the reader gets no
        // scaled size for it.
        for (const QSize shown : {QSize(), QSize(256, 256), QSize(64, 64)}) {
            QBuffer source(&bytes);
            source.open(QIODevice::ReadOnly);
            QImageReader reader(&source);
            if (shown.isValid())
                reader.setScaledSize(shown);
            const QImage expected = reader.read();
            const std::optional<QImage> image = GuardedPicture::decode(bytes, shown);
            ASSERT_TRUE(image) << format;
            EXPECT_EQ(*image, expected) << format << " at " << shown.width();
        }
    }
}

TEST(PictureLoader, RefusesWhatIsNotSafeToFetch)
{
    using Hop = PictureLoader::Hop;
    // Stands in for the network, one answer per address. An address not listed gets a default Hop.
    // The redirects are only stated here; following them is left to the loader.
    QMap<QString, Hop> answers{
        {"https://a.test/plain-redirect", Hop{302, QUrl("http://a.test/p.png"), {}, false}},
        {"https://a.test/big", Hop{200, {}, QByteArray(3 * 1024 * 1024, 'x'), false}},
        {"https://a.test/huge", Hop{200, {}, pngStating(10000, 10000), false}},
        {"https://a.test/fine", Hop{200, {}, png(64), false}},
        {"https://a.test/hop", Hop{301, QUrl("https://b.test/fine"), {}, false}},
        {"https://b.test/fine", Hop{200, {}, png(32), false}},
        {"https://a.test/missing", Hop{404, {}, {}, false}},
    };
    QStringList asked;
    // The address is taken by value, so the coroutine has its own copy for as long as it runs.
    PictureLoader loader([&](QUrl url, double) -> QCoro::Task<Hop> {
        asked.append(url.toString());
        co_return answers.value(url.toString());
    });
    using R = PictureLoader::Refusal;
    // Gives nullopt when the picture loaded, so one kind of expectation covers both outcomes.
    auto refusal = [&](const QString &url) {
        const auto result = runTask(loader.load(url));
        return std::holds_alternative<R>(result) ? std::optional<R>(std::get<R>(result)) : std::nullopt;
    };
    EXPECT_EQ(refusal("http://a.test/p.png"), R::notHttps);
    // Has to stand before the first https load, because that one fills the list.
    EXPECT_TRUE(asked.isEmpty()); // plain http is never even asked
    EXPECT_EQ(refusal("https://a.test/plain-redirect"), R::redirectNotHttps);
    // The 3 MiB body is refused for its bytes. The huge picture is a small file and passes that
    // check, then fails on the size its header states.
    EXPECT_EQ(refusal("https://a.test/big"), R::tooLarge);
    EXPECT_EQ(refusal("https://a.test/huge"), R::undecodable);
    EXPECT_EQ(refusal("https://a.test/missing"), R::badStatus);
    EXPECT_EQ(refusal("https://a.test/fine"), std::nullopt);
    // A redirect to another host is followed as long as it stays on https.
    EXPECT_EQ(refusal("https://a.test/hop"), std::nullopt);
}

TEST(PictureLoader, AViewGetsThePictureOnceLoadedAndNoRetryAfterAFailure)
{
    int fetches = 0;
    PictureLoader loader([&](QUrl url, double) -> QCoro::Task<PictureLoader::Hop> {
        ++fetches;
        co_return url.path() == "/ok.png" ? PictureLoader::Hop{200, {}, png(64), false} : PictureLoader::Hop{500, {}, {}, false};
    });
    EXPECT_FALSE(loader.picture("https://c.test/ok.png", QSize(32, 32))); // asked while painting: later
    // Asked again while the first request is still open; the count below shows that this starts no
    // second fetch.
    loader.picture("https://c.test/ok.png", QSize(32, 32));
    ASSERT_TRUE(pumpUntil([&] { return loader.picture("https://c.test/ok.png", QSize(32, 32)).has_value(); }));
    EXPECT_EQ(fetches, 1);
    EXPECT_FALSE(loader.picture("https://c.test/bad.png", QSize(32, 32)));
    // Waits for the failure to be recorded, since the next call is meant to meet a known failure
    // and not an open request.
    ASSERT_TRUE(pumpUntil([&] { return loader.hasFailed("https://c.test/bad.png"); }));
    EXPECT_FALSE(loader.picture("https://c.test/bad.png", QSize(32, 32)));
    // One fetch for each address: the second ask for the failed one added none.
    EXPECT_EQ(fetches, 2);
}

TEST(AvatarSource, WhichPictureStandsForAPerson)
{
    // One row per avatar, with the two answers kept apart because they can differ: for human-9 the
    // provider is drawn while the image is the fox asset.
    struct Case {
        QJsonObject avatar;
        AvatarSource::Kind provider;
        AvatarSource::Kind image;
        QString asset; // the asset file's name, when one is shown or fallen back to
    };
    using K = AvatarSource::Kind;
    const QString web = "https://pics.test/me.png";
    // An https address wins over any character, a plain http one is passed over, and a missing or
    // unknown character becomes the fox.
    const QList<Case> cases{
        {{}, K::asset, K::asset, "fox.png"},
        {{{"character", "panda"}}, K::asset, K::asset, "panda.png"},
        {{{"character", "human-3"}}, K::drawn, K::drawn, ""},
        {{{"character", "human-3"}, {"url", web}}, K::network, K::network, ""},
        {{{"character", "otter"}, {"url", web}}, K::network, K::network, ""},
        {{{"character", "gryphon"}}, K::asset, K::asset, "fox.png"},
        {{{"character", "human-9"}}, K::drawn, K::asset, "fox.png"},
        {{{"character", "cat"}, {"url", "http://pics.test/me.png"}}, K::asset, K::asset, "cat.png"},
    };
    for (const Case &c : cases) {
        const Profile profile = person("p", c.avatar);
        // Prints the avatar of the row with any failure inside this round.
        SCOPED_TRACE(QJsonDocument(c.avatar).toJson().toStdString());
        EXPECT_EQ(AvatarSource::providerOf(profile).kind, c.provider);
        const AvatarSource image = AvatarSource::imageOf(profile);
        EXPECT_EQ(image.kind, c.image);
        // Takes the part after the last slash; an empty path gives an empty name, which suits the
        // drawn and network rows.
        EXPECT_EQ(image.assetPath.section('/', -1), c.asset);
    }
    // A human-9 is drawn as a fox by the drawing path.
    EXPECT_EQ(AvatarSource::providerOf(person("p", {{"character", "human-9"}})).look.character(), "fox");
}

TEST(DrawnCharacterImage, EqualLooksShareOneKeyAndSizeCounts)
{
    // The same traits in a different order, which must affect neither equality nor hash.
    const CharacterLook a("human-2", PaintStyle::plain, {{"hairColor", "Auburn"}, {"top", "Hoodie"}});
    const CharacterLook b("human-2", PaintStyle::plain, {{"top", "Hoodie"}, {"hairColor", "Auburn"}});
    EXPECT_EQ(DrawnCharacterImage(a, 512), DrawnCharacterImage(b, 512));
    EXPECT_EQ(qHash(DrawnCharacterImage(a, 512)), qHash(DrawnCharacterImage(b, 512)));
    EXPECT_NE(DrawnCharacterImage(a, 512), DrawnCharacterImage(a, 256)); // equality and hash agree on size
    EXPECT_NE(DrawnCharacterImage(a, 512), DrawnCharacterImage(a.withTrait("top", "Blazer"), 512));
}

TEST(DrawnCharacterImage, TheIdleStillIsTheRenderersRestPose)
{
    const CharacterLook look = CharacterLook::fromAvatar({{"character", "human-4"}});
    QImage drawn(512, 512, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished before the pixels are read.
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        CharacterRenderer::draw(painter, QSizeF(512, 512), look, DrawOptions{.reduced = true});
    }
    const QImage still = DrawnCharacterImage(look, 512).image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Stops the test on a mismatch, because the loop below reads both images at the same
    // coordinates.
    ASSERT_EQ(still.size(), drawn.size());
    int differing = 0;
    // Every second pixel both ways gives 256 x 256 = 65536 samples. Each adds 1 when the alpha
    // differs by more than 24 of 255, so the limit of 200 allows about 0.3 percent, enough for
    // small differences along edges. Only alpha is compared, so this checks the outline and not
    // the colours.
    for (int y = 0; y < 512; y += 2)
        for (int x = 0; x < 512; x += 2)
            differing += qAbs(qAlpha(still.pixel(x, y)) - qAlpha(drawn.pixel(x, y))) > 24;
    EXPECT_LT(differing, 200);
}

class AvatarStoreOnBackend : public BackendFixture {
protected:
    std::shared_ptr<RelayClient> clientOf(const TestUser &user)
    {
        // Copied out of the user, so the callback that hands out the token does not depend on the
        // user object still being there.
        const QString token = user.accessToken;
        return testRelayClient(BackendConfig::at(backend->baseUrl(), backend->publishableKey()), clock, timers,
                               [token]() -> QCoro::Task<QString> { co_return token; }, {}, std::nullopt);
    }
    // Handed to each client, so both belong to the fixture, which outlives the clients made inside
    // a test.
    SystemClock clock;
    QtTimers timers;
};

TEST_F(AvatarStoreOnBackend, FetchesOnDemandOncePerVersionAndFallsBackToMain)
{
    const TestUser owner = backend->createRegisteredUser("Owner");
    const TestUser viewer = backend->createRegisteredUser("Viewer");
    backend->makeFriends(owner, viewer);
    VirtualTime time;
    // The client is made once, in the capture, and the store gets this same one each time it asks.
    AvatarStore mine([client = clientOf(owner)] { return client; }, time);
    AvatarStore theirs([client = clientOf(viewer)] { return client; }, time);

    EXPECT_FALSE(theirs.providerFor(owner.id)); // no entry: nothing fetched
    EXPECT_EQ(theirs.fetchingCount(), 0);
    ASSERT_TRUE(runTask(mine.upload({{"hug", png(48, Qt::blue)}, {"main", png(48, Qt::red)}})));
    // The owner's store knows of the new picture without a refresh; the viewer's store needs one,
    // below.
    EXPECT_TRUE(mine.hasMain(owner.id.toLower()));

    runTask(theirs.refresh());
    EXPECT_TRUE(theirs.hasMain(owner.id.toLower()));
    // Connected after the refresh, so the count rises only for what the requests below bring in.
    int notified = 0;
    QObject::connect(&theirs, &AvatarStore::changed, [&] { ++notified; });
    // There is no wave picture, so the request falls back to main. The id is given in lower case
    // here and as created in the next line, and both lead to the same fetch.
    EXPECT_FALSE(theirs.providerFor(owner.id.toLower(), "wave"));
    EXPECT_FALSE(theirs.providerFor(owner.id, "wave"));
    EXPECT_EQ(theirs.fetchingCount(), 1); // one fetch, under "main"
    ASSERT_TRUE(pumpUntil([&] { return notified > 0; }, 15000));
    const std::optional<QImage> wave = theirs.providerFor(owner.id, "wave");
    ASSERT_TRUE(wave);
    // Red is the main picture; blue would mean that the hug picture had been taken instead.
    EXPECT_EQ(wave->pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(theirs.providerFor(owner.id, "hug").has_value(), false); // the hug picture is fetched on its own

    // A new main picture: the next refresh drops the old bytes and the next ask fetches the new one.
    ASSERT_TRUE(runTask(mine.upload({{"main", png(48, Qt::green)}})));
    runTask(theirs.refresh());
    // Empty although red was cached a moment ago: the refresh saw a new version. This call also
    // starts the fetch that the next line waits for.
    EXPECT_FALSE(theirs.providerFor(owner.id));
    ASSERT_TRUE(pumpUntil([&] { return theirs.providerFor(owner.id).has_value(); }, 15000));
    EXPECT_EQ(theirs.providerFor(owner.id)->pixelColor(10, 10), QColor(Qt::green));

    // Stopping forgets both the list of known pictures and the cached bytes, so nothing is left to
    // show.
    theirs.stop();
    EXPECT_FALSE(theirs.hasMain(owner.id));
    EXPECT_FALSE(theirs.providerFor(owner.id));
    EXPECT_EQ(theirs.cachedCount(), 0);

    ASSERT_TRUE(runTask(mine.removeMine()));
    EXPECT_FALSE(mine.hasMain(owner.id));
}

// A small portrait, as a user's uploaded picture would be: a face on a coloured ground.
QByteArray portrait()
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(QColor("#8FB8DE"));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#3B6E8F"));
    painter.drawEllipse(QRectF(48, 170, 160, 140));
    painter.setBrush(QColor("#F1C7A5"));
    painter.drawEllipse(QRectF(78, 56, 100, 120));
    painter.setBrush(QColor("#4A3222"));
    painter.drawEllipse(QRectF(104, 104, 10, 12));
    painter.drawEllipse(QRectF(142, 104, 10, 12));
    // Ends the painting before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(AvatarStoreOnBackend, TheAvatarTableShowsEveryKindWithPresenceDots)
{
    ScreenHarness::useFixedFonts();
    const TestUser owner = backend->createRegisteredUser("Owner");
    const TestUser viewer = backend->createRegisteredUser("Viewer");
    backend->makeFriends(owner, viewer);
    VirtualTime time;
    AvatarStore mine([client = clientOf(owner)] { return client; }, time);
    AvatarStore theirs([client = clientOf(viewer)] { return client; }, time);
    ASSERT_TRUE(runTask(mine.upload({{"main", portrait()}})));
    runTask(theirs.refresh());

    QWidget table;
    table.setAutoFillBackground(true);
    // AvatarImage is given no store of its own; the scope on the table is how the store reaches
    // the images inside it. The stores are declared before the table, so they outlive its widgets.
    AvatarScope::place(table, &theirs);
    auto *grid = new QGridLayout(&table);
    QList<AvatarImage *> images;
    // Each box owns its image and dot and the table owns the boxes, so the list holds plain
    // pointers and nothing is deleted by hand.
    auto add = [&](const Profile &profile) {
        auto *box = new QWidget(&table);
        box->setFixedSize(64, 64);
        images.append(new AvatarImage(profile, 64, box));
        // Position of the image just added. With six to a row, index 10 lands in row 1, column 4;
        // even positions pass true to the dot, odd ones false.
        const int at = int(images.size()) - 1;
        auto *dot = new PresenceDot(at % 2 == 0, box);
        // Puts the dot in the bottom right corner of the 64 pixel box.
        dot->move(64 - PresenceDot::kSize, 64 - PresenceDot::kSize);
        grid->addWidget(box, at / 6, at % 6);
    };
    for (const char *character : {"fox", "cat", "dragon", "bunny", "panda", "penguin", "human-0", "human-3", "otter", "capybara"})
        add(person(character, {{"character", character}}));
    // Added last, because the wait below looks at the last image. Its character alone would give a
    // drawing, so "uploaded" shows that the store's picture wins.
    add(person(owner.id, {{"character", "human-1"}}));
    table.show();
    ASSERT_TRUE(pumpUntil(
        [&] {
            // Painting is what makes an image ask for its picture, so every round of the wait
            // renders the table again.
            table.grab();
            return images.last()->showing() == "uploaded";
        },
        15000));
    // Position 0 is the fox and position 6 is human-0, so a change to the list of characters has
    // to keep these two in place.
    EXPECT_EQ(images[0]->showing(), "asset");
    EXPECT_EQ(images[6]->showing(), "drawn");
    ScreenHarness("home", "avatars").shoot(&table, "table");
}

TEST_F(AvatarStoreOnBackend, SignedOutOrBusyRefusesWithoutAText)
{
    VirtualTime time;
    // A null client means signed out.
    AvatarStore signedOut([] { return std::shared_ptr<RelayClient>(); }, time);
    EXPECT_FALSE(runTask(signedOut.upload({{"main", png(8)}})));
    EXPECT_FALSE(runTask(signedOut.removeMine()));
    // The refusals return false but leave no error text behind.
    EXPECT_FALSE(signedOut.error());
    signedOut.start();
    // Starting sets one timer. On virtual time it fires only when the test advances the clock.
    EXPECT_EQ(time.pending(), 1);
    time.advance(AvatarStore::refreshPeriod);
    EXPECT_EQ(signedOut.refreshes(), 0); // the timer's own refreshes are not counted
    signedOut.stop();
    // A timer was still due after the first period had passed, and stop has to cancel it.
    EXPECT_EQ(time.pending(), 0);
}

// The views: which picture shows, and the character view's choice between picture and drawing.
class AvatarViews : public ::testing::Test {
protected:
    // Members are built in this order, and each one below takes those above it, so time has to
    // stay first and services last.
    VirtualTime time;
    TimerFrameSource frames{time};
    MotionBudget budget{time};
    MotionServices services{time, time, frames, budget};
};

TEST_F(AvatarViews, AFailedWebPictureOfADrawnPersonShowsTheirStillDrawing)
{
    // The loader is shared by the whole process, so the failure recorded for the first image also
    // holds for the cat further down, which needs no wait.
    PictureLoader &loader = PictureLoader::shared();
    // The .invalid ending is reserved and never resolves, so the load fails without any server
    // taking part.
    const QString url = "https://no-such-host.invalid/me.png";
    AvatarImage image(person("x", {{"character", "human-3"}, {"url", url}}), 44);
    // The first painting starts the load; the one after the wait paints with the failure known.
    image.grab();
    ASSERT_TRUE(pumpUntil([&] { return loader.hasFailed(url); }, 20000));
    image.grab();
    EXPECT_EQ(image.showing(), "drawn");
    AvatarImage cat(person("y", {{"character", "cat"}, {"url", url}}), 44);
    cat.grab();
    EXPECT_EQ(cat.showing(), "asset");
}

TEST_F(AvatarViews, CharacterViewChoosesTheUploadedPictureOverTheDrawing)
{
    CharacterView::Values values;
    values.profile = person("z", {{"character", "human-1"}});
    values.size = 60;
    values.resting = true;
    CharacterView drawn(values, services);
    ASSERT_TRUE(drawn.drawn());
    EXPECT_TRUE(drawn.drawn()->config().sleeping);
    // A size of 60 gives a drawing 78 wide, 1.3 times the size.
    EXPECT_DOUBLE_EQ(drawn.drawn()->config().width, 78);

    values.profile = person("z", {{"character", "human-1"}, {"url", "http://plain.test/x.png"}});
    // The same view is reused throughout, so these steps also check that new values replace the
    // old choice.
    drawn.setValues(values);
    EXPECT_TRUE(drawn.drawn()); // a plain http address is ignored

    values.profile = person("z", {{"character", "human-1"}, {"url", "https://pics.test/x.png"}});
    values.gesture = Catalogue::loadDefault().gesture("wave");
    drawn.setValues(values);
    // Nothing is waited for here: the https address alone decides for the picture, whether or not
    // it has loaded.
    ASSERT_TRUE(drawn.picture());
    EXPECT_DOUBLE_EQ(drawn.picture()->config().imageScale, 1.0);
    EXPECT_EQ(drawn.picture()->config().motion, values.gesture->motion);
    // resting is still true, but a running gesture keeps the badge empty. Once the gesture is
    // cleared below, the sleep badge appears.
    EXPECT_EQ(drawn.picture()->config().badge, "");
    values.gesture.reset();
    drawn.setValues(values);
    EXPECT_EQ(drawn.picture()->config().badge, "💤");
}
