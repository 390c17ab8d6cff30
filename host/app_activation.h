#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

namespace zq {

// The desktop's way of asking a running program to show itself again (launcher clicks on an
// already running app): org.freedesktop.Application on the session bus.
class AppActivation : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static constexpr char kService[] = "app.vimbozorli.VimboZorli";
    static constexpr char kPath[] = "/app/vimbozorli/VimboZorli";

    explicit AppActivation(QObject *parent = nullptr);
    // Registers on the bus; false (and nothing else) when there is no bus or the name is taken.
    bool registerOn(QDBusConnection bus);

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(const QString &name, const QVariantList &parameter, const QVariantMap &platformData);

signals:
    void reopen();
};

} // namespace zq
