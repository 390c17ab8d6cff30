#include "zq_core/assets.h"
#include "zq_core/avatar_prompt.h"
#include "zq_core/avatar_spec.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include <gtest/gtest.h>

using namespace zq;

namespace {

const char *kSpec = R"({
  "image": {"size": 64, "maxBytes": 9000, "minBytes": 10},
  "layout": {"characterHeightFraction": 0.5, "baselineFraction": 0.9, "paddingFraction": 0.1},
  "poses": [{"id": "wave", "label": "W", "required": false, "hint": "waving"},
            {"id": "main", "label": "M", "required": true, "hint": "standing"}],
  "styles": [{"id": "ink", "label": "Ink", "prompt": "ink lines"}]
})";

QJsonObject base()
{
    return QJsonDocument::fromJson(kSpec).object();
}

QString text(const QJsonObject &root)
{
    return QString::fromUtf8(QJsonDocument(root).toJson());
}

// Sets or removes (an undefined value) the member at "a.b" or "poses.0.id".
QJsonObject with(QJsonObject root, const QString &path, const QJsonValue &value)
{
    const QStringList parts = path.split(u'.');
    std::function<QJsonValue(QJsonValue, int)> edit = [&](QJsonValue node, int depth) -> QJsonValue {
        const QString key = parts.at(depth);
        const bool last = depth == parts.size() - 1;
        if (node.isArray()) {
            QJsonArray array = node.toArray();
            const int index = key.toInt();
            array[index] = last ? value : edit(array.at(index), depth + 1);
            return array;
        }
        QJsonObject object = node.toObject();
        if (last) {
            if (value.isUndefined())
                object.remove(key);
            else
                object.insert(key, value);
        } else {
            object.insert(key, edit(object.value(key), depth + 1));
        }
        return object;
    };
    return edit(root, 0).toObject();
}

} // namespace

TEST(AvatarSpec, ReadsEveryMemberInFileOrder)
{
    const AvatarSpec spec = AvatarSpec::fromJson(kSpec);
    EXPECT_EQ(spec.size, 64);
    EXPECT_EQ(spec.maxBytes, 9000);
    EXPECT_DOUBLE_EQ(spec.characterHeightFraction, 0.5);
    EXPECT_DOUBLE_EQ(spec.baselineFraction, 0.9);
    EXPECT_DOUBLE_EQ(spec.paddingFraction, 0.1);
    ASSERT_EQ(spec.poses.size(), 2);
    EXPECT_EQ(spec.poses.at(0), (AvatarPose{"wave", false, "waving"}));
    EXPECT_EQ(spec.main(), (AvatarPose{"main", true, "standing"}));
    EXPECT_EQ(spec.pose()->id, "main");
    EXPECT_EQ(spec.styles, (QList<AvatarStyle>{{"ink", "Ink", "ink lines"}}));
}

TEST(AvatarSpec, EachMissingOrMistypedMemberFails)
{
    const QJsonValue missing(QJsonValue::Undefined);
    struct Case {
        QString path;
        QJsonValue value;
    };
    const QList<Case> cases{
        {"image", missing}, {"image", 5},
        {"image.size", missing}, {"image.size", "64"}, {"image.size", 64.5}, {"image.size", 0},
        {"image.maxBytes", missing}, {"image.maxBytes", true}, {"image.maxBytes", 10.25},
        {"image.minBytes", missing}, {"image.minBytes", QJsonValue::Null}, {"image.minBytes", 1.5},
        {"layout", missing}, {"layout", QJsonArray{}},
        {"layout.characterHeightFraction", missing}, {"layout.characterHeightFraction", "0.8"},
        {"layout.baselineFraction", missing}, {"layout.baselineFraction", false},
        {"layout.paddingFraction", missing}, {"layout.paddingFraction", QJsonObject{}},
        {"poses", missing}, {"poses", QJsonObject{}}, {"poses.0", "main"},
        {"poses.0.id", missing}, {"poses.0.id", 1},
        {"poses.0.label", missing}, {"poses.0.label", QJsonValue::Null},
        {"poses.0.required", missing}, {"poses.0.required", "true"}, {"poses.0.required", 1},
        {"poses.0.hint", missing}, {"poses.0.hint", QJsonArray{"a"}},
        {"styles", missing}, {"styles", "sticker"}, {"styles.0", 3},
        {"styles.0.id", missing}, {"styles.0.id", 2},
        {"styles.0.label", missing}, {"styles.0.label", true},
        {"styles.0.prompt", missing}, {"styles.0.prompt", QJsonValue::Null},
    };
    for (const Case &c : cases)
        EXPECT_THROW(AvatarSpec::fromJson(text(with(base(), c.path, c.value))), AvatarSpecError) << c.path.toStdString();
    // Integral numbers written with a fraction are still integers; the base is valid.
    EXPECT_NO_THROW(AvatarSpec::fromJson(text(with(base(), "image.size", 64.0))));
    EXPECT_THROW(AvatarSpec::fromJson("[]"), AvatarSpecError);
    EXPECT_THROW(AvatarSpec::fromJson("{"), AvatarSpecError);
}

TEST(AvatarSpec, WithoutARequiredPoseThereIsNoMain)
{
    const AvatarSpec spec = AvatarSpec::fromJson(text(with(base(), "poses.1.required", false)));
    EXPECT_THROW(spec.main(), AvatarSpecError);
    EXPECT_EQ(spec.pose()->id, "main"); // still named "main", so a prompt can be built
}

TEST(AvatarSpec, TheShippedFileHoldsWhatTheAppNeeds)
{
    QFile file(findAsset("shared/avatar-spec.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const AvatarSpec spec = AvatarSpec::fromJson(QString::fromUtf8(file.readAll()));
    EXPECT_EQ(spec.size, 512);
    EXPECT_EQ(spec.maxBytes, 524288);
    EXPECT_LT(spec.maxBytes, 4 * 1024 * 1024); // the relay's own picture limit
    EXPECT_DOUBLE_EQ(spec.characterHeightFraction, 0.8);
    EXPECT_DOUBLE_EQ(spec.baselineFraction, 0.94);
    EXPECT_DOUBLE_EQ(spec.paddingFraction, 0.08);
    // The character fits between the top and the feet line.
    EXPECT_LE(spec.characterHeightFraction, spec.baselineFraction);

    QStringList ids;
    for (const AvatarPose &pose : spec.poses) {
        ids.append(pose.id);
        EXPECT_EQ(pose.required, pose.id == "main") << pose.id.toStdString();
        // Read after "Pose: " and before a full stop: lower-case start, no closing stop.
        EXPECT_TRUE(pose.hint.at(0).isLower()) << pose.hint.toStdString();
        EXPECT_FALSE(pose.hint.endsWith(u'.'));
    }
    EXPECT_EQ(ids, (QStringList{"main", "wave", "hug", "heart", "sleep", "cheer"}));

    ASSERT_GE(spec.styles.size(), 4);
    ASSERT_LE(spec.styles.size(), 5);
    EXPECT_EQ(spec.styles.first().id, "sticker");
    QSet<QString> styleIds;
    for (const AvatarStyle &style : spec.styles) {
        styleIds.insert(style.id);
        EXPECT_FALSE(style.label.isEmpty());
        EXPECT_TRUE(style.prompt.at(0).isLower()) << style.prompt.toStdString();
        EXPECT_FALSE(style.prompt.endsWith(u'.'));
    }
    EXPECT_EQ(styleIds.size(), spec.styles.size());
    EXPECT_EQ(AvatarPrompt(spec).build("a fox", "sticker", false).split(u'\n').size(), 15);
}
