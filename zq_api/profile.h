#pragma once

#include "zq_core/ordered_json.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace zq {

// A person as the relay sends it: the user, a friend, a circle member or a request's sender.
// Wraps the decoded object and reads each field on access, so keys it does not know survive.
// A getter whose key holds the wrong type raises the unreadable-reply ZqFailure.
class Profile {
public:
    Profile() = default;
    explicit Profile(QJsonObject json) : _json(std::move(json)) {}

    QString id() const;
    QString name() const;                      // empty when absent
    QJsonObject avatar() const;                // the avatar description; empty when absent
    QString character() const;                 // avatar.character, "fox" when absent
    std::optional<QString> avatarUrl() const;  // avatar.url
    QString moodKey() const;                   // "default" when absent
    QString status() const;                    // availability, "online" when absent
    bool privatePreview() const;
    bool shareOnline() const;
    std::optional<QString> email() const;
    std::optional<int> birthdayDay() const;
    std::optional<int> birthdayMonth() const;
    // The relay's birthdayToday, else month and day equal to `today` (the caller's local date).
    bool isBirthdayToday(const QDate &today) const;
    bool online() const;
    bool paused() const;
    bool nameChosen() const;

    // The wrapped object itself.
    const QJsonObject &toJson() const { return _json; }

    // The body of a profile update: this profile with `changes` written over it, in the relay's key order.
    OrderedJson saveBody(const QJsonObject &changes) const;

    // Reads every typed field once, so a malformed profile fails when the reply is read, not later on screen.
    void check() const;

private:
    QJsonObject _json;
};

} // namespace zq
