#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace zq {

// One call of the desktop portal that answers later, with a Response signal on a request object of
// its own. The signal is awaited from before the call, so an answer that comes at once is not missed.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    static const QString service;
    static const QString path;

    enum class Outcome { done, cancelled, failed };
    struct Answer {
        Outcome outcome = Outcome::failed;
        QVariantMap results;
    };

    // Calls `method` of `interface` with `arguments` and then `options` (given a handle token);
    // raises ScreenCastFailure when the call itself fails.
    static QCoro::Task<Answer> call(QDBusConnection bus, QString interface, QString method, QVariantList arguments,
                                    QVariantMap options);

    // Waits for the Response on `handle`; made by call().
    PortalRequest(QDBusConnection bus, QString handle);
    ~PortalRequest() override;

signals:
    void answered();

private slots:
    void _onResponse(uint response, const QVariantMap &results);
    void _onVanished();

private:
    bool _listen(const QString &handle);

    QDBusConnection _bus;
    QString _handle;
    bool _done = false;
    Answer _answer;
};

} // namespace zq
