#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace zq {

// One direct moment, sent or received. Wraps the decoded object (sealed items are opened or locked
// in place before a Moment is made of them).
class Moment {
public:
    Moment() = default;
    explicit Moment(QJsonObject json) : _json(std::move(json)) {}

    QString sender() const;
    QString recipient() const;
    QString gesture() const;
    double date() const;                      // epoch seconds, 0 when absent
    std::optional<QString> circleId() const;  // circleID
    QDateTime at() const;                     // `date` as a local time, to the millisecond

    // Further keys, read leniently.
    QString id() const;                       // empty when absent
    QString text() const;                     // empty when absent
    QString tone() const;                     // empty when absent
    std::optional<QString> surprise() const;  // the spark, none when absent or null
    bool sealed() const;
    bool locked() const;

    const QJsonObject &toJson() const { return _json; }
    void check() const;

private:
    QJsonObject _json;
};

// One moment sent to a circle.
class CircleMoment {
public:
    CircleMoment() = default;
    explicit CircleMoment(QJsonObject json) : _json(std::move(json)) {}

    QString id() const;
    double date() const;
    QDateTime at() const;

    // Further keys, read leniently (empty when absent).
    QString circle() const;
    QString sender() const;
    QString gesture() const;
    QString text() const;
    bool sealed() const;
    bool locked() const;

    const QJsonObject &toJson() const { return _json; }
    void check() const;

private:
    QJsonObject _json;
};

} // namespace zq
