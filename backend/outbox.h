#pragma once

#include <QString>

namespace zq::backend {

// Outgoing e-mail: one file a message in `<data>/outbox`, the local stand-in for delivery.
// Files are named so that sorting by name gives the order of sending.
class Outbox {
public:
    void setFolder(const QString &folder) { _folder = folder; }
    QString folder() const { return _folder; }
    // Writes the message atomically; false when the file could not be written.
    bool send(const QString &to, const QString &subject, const QString &body);

private:
    QString _folder;
    quint64 _sequence = 0;
};

} // namespace zq::backend
