/*
 * Turns the avatar-spec JSON text into an AvatarSpec and stops at the first member that is missing
 * or has the wrong type. The typed readers go through member() for presence, then test the type,
 * and their failures end in broken(), which throws. fromJson reads image, layout, poses and styles
 * in that order, so of several faults only the earliest is reported, and the caller gets a
 * complete spec or none. The two look-ups at the end scan the poses in list order.
 */
#include "zq_core/avatar_spec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace zq {

namespace {

[[noreturn]] void broken(const QString &what)
{
    throw AvatarSpecError(QStringLiteral("avatar-spec.json: ") + what);
}

// Tests presence only: an explicit null counts as present and is refused later by the caller's
// type test. `where` is the path prefix with its closing dot, so "image." and "size" give
// "image.size is missing".
QJsonValue member(const QJsonObject &object, const QString &key, const QString &where)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        broken(where + key + QStringLiteral(" is missing"));
    return *it;
}

QJsonObject objectAt(const QJsonObject &object, const QString &key, const QString &where = {})
{
    const QJsonValue value = member(object, key, where);
    if (!value.isObject())
        broken(where + key + QStringLiteral(" is not an object"));
    return value.toObject();
}

QString textAt(const QJsonObject &object, const QString &key, const QString &where)
{
    const QJsonValue value = member(object, key, where);
    if (!value.isString())
        broken(where + key + QStringLiteral(" is not a string"));
    return value.toString();
}

bool flagAt(const QJsonObject &object, const QString &key, const QString &where)
{
    const QJsonValue value = member(object, key, where);
    if (!value.isBool())
        broken(where + key + QStringLiteral(" is not true or false"));
    return value.toBool();
}

double numberAt(const QJsonObject &object, const QString &key, const QString &where)
{
    const QJsonValue value = member(object, key, where);
    if (!value.isDouble())
        broken(where + key + QStringLiteral(" is not a number"));
    return value.toDouble();
}

// JSON has one number type: an integer is a number without a fractional part, within 2^53.
qint64 integerAt(const QJsonObject &object, const QString &key, const QString &where)
{
    const double number = numberAt(object, key, where);
    // 512.0 passes and 512.5 does not. The magnitude test must come before the cast, because
    // converting a double outside the qint64 range is undefined behaviour.
    if (std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        broken(where + key + QStringLiteral(" is not an integer"));
    return qint64(number);
}

// Takes no path prefix because it is used for top-level lists. The elements are not looked at
// here; fromJson tests each one for being an object.
QJsonArray arrayAt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = member(object, key, {});
    if (!value.isArray())
        broken(key + QStringLiteral(" is not a list"));
    return value.toArray();
}

} // namespace

AvatarSpec AvatarSpec::fromJson(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        broken(error.errorString());
    if (!document.isObject())
        broken(QStringLiteral("the file is not an object"));
    const QJsonObject root = document.object();

    AvatarSpec spec;
    const QJsonObject image = objectAt(root, QStringLiteral("image"));
    const QString inImage = QStringLiteral("image.");
    const qint64 size = integerAt(image, QStringLiteral("size"), inImage);
    // The range is tested on the 64-bit value, before narrowing to int; otherwise 4294967297 could
    // wrap to 1 and pass.
    if (size < 1 || size > 4096)
        broken(QStringLiteral("image.size is out of range"));
    spec.size = int(size);
    spec.maxBytes = integerAt(image, QStringLiteral("maxBytes"), inImage);
    // Checked, not kept: a file whose minBytes is missing or not an integer is refused even though
    // the value goes nowhere.
    integerAt(image, QStringLiteral("minBytes"), inImage);

    const QJsonObject layout = objectAt(root, QStringLiteral("layout"));
    const QString inLayout = QStringLiteral("layout.");
    spec.characterHeightFraction = numberAt(layout, QStringLiteral("characterHeightFraction"), inLayout);
    spec.baselineFraction = numberAt(layout, QStringLiteral("baselineFraction"), inLayout);
    spec.paddingFraction = numberAt(layout, QStringLiteral("paddingFraction"), inLayout);

    const QJsonArray poses = arrayAt(root, QStringLiteral("poses"));
    // Messages count from zero here, so the first pose is "poses[0]". An empty list is accepted
    // and leaves main() with nothing to return.
    for (qsizetype i = 0; i < poses.size(); ++i) {
        const QString where = QStringLiteral("poses[%1].").arg(i);
        if (!poses.at(i).isObject())
            broken(QStringLiteral("poses[%1] is not an object").arg(i));
        const QJsonObject pose = poses.at(i).toObject();
        AvatarPose entry;
        entry.id = textAt(pose, QStringLiteral("id"), where);
        // The label must be present and a text, but AvatarPose has no place for it.
        textAt(pose, QStringLiteral("label"), where);
        entry.required = flagAt(pose, QStringLiteral("required"), where);
        entry.hint = textAt(pose, QStringLiteral("hint"), where);
        spec.poses.append(entry);
    }

    const QJsonArray styles = arrayAt(root, QStringLiteral("styles"));
    for (qsizetype i = 0; i < styles.size(); ++i) {
        const QString where = QStringLiteral("styles[%1].").arg(i);
        if (!styles.at(i).isObject())
            broken(QStringLiteral("styles[%1] is not an object").arg(i));
        const QJsonObject style = styles.at(i).toObject();
        // Braced initialisers are evaluated left to right, so a bad id is reported before a bad
        // label or prompt.
        spec.styles.append(AvatarStyle{textAt(style, QStringLiteral("id"), where), textAt(style, QStringLiteral("label"), where),
                                       textAt(style, QStringLiteral("prompt"), where)});
    }
    return spec;
}

// A file without a required pose loads normally; the error appears only when this is called.
AvatarPose AvatarSpec::main() const
{
    for (const AvatarPose &pose : poses)
        if (pose.required)
            return pose;
    throw AvatarSpecError(QStringLiteral("avatar-spec.json: no pose is required"));
}

// Goes by the id and ignores the required flag, so it can differ from main(): with a required
// "wave" listed beside an optional "main", main() returns "wave" and this returns "main".
std::optional<AvatarPose> AvatarSpec::pose() const
{
    for (const AvatarPose &pose : poses)
        if (pose.id == QLatin1String("main"))
            return pose;
    return std::nullopt;
}

} // namespace zq
