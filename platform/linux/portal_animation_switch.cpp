#include "platform/animation_switch.h"

#include <QCoroDBusPendingReply>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace zq {

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
const QString space = QStringLiteral("org.gnome.desktop.interface");
const QString key = QStringLiteral("enable-animations");

// The portal's Read wraps the value in one more variant than its signal does.
std::optional<bool> flagOf(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

class PortalAnimationSwitch final : public AnimationSwitch {
    Q_OBJECT
public:
    explicit PortalAnimationSwitch(const QString &connectionName)
        : _bus(connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName))
    {
        // The slot's variant type must be known by name before QtDBus matches the signal to it.
        qRegisterMetaType<QDBusVariant>();
        // Listening first: a flip while the first read is on its way is not lost.
        _bus.connect(service, path, settings, QStringLiteral("SettingChanged"), this,
                     SLOT(_onChanged(QString, QString, QDBusVariant)));
        _read();
    }

    std::optional<bool> animationsEnabled() const override { return _enabled; }

private slots:
    void _onChanged(const QString &changedSpace, const QString &changedKey, const QDBusVariant &value)
    {
        if (changedSpace == space && changedKey == key) {
            _heard = true;
            _set(flagOf(value.variant()));
        }
    }

private:
    QCoro::Task<void> _read()
    {
        QPointer<PortalAnimationSwitch> self(this);
        QDBusMessage read = QDBusMessage::createMethodCall(service, path, settings, QStringLiteral("Read"));
        read.setArguments({space, key});
        QDBusPendingReply<QDBusVariant> reply = _bus.asyncCall(read);
        co_await reply;
        // No portal, or none with that setting: nothing was said. A signal heard meanwhile is newer.
        if (!self || _heard || reply.isError())
            co_return;
        _set(flagOf(reply.value().variant()));
    }

    void _set(std::optional<bool> enabled)
    {
        if (enabled == _enabled)
            return;
        _enabled = enabled;
        emit changed();
    }

    QDBusConnection _bus;
    std::optional<bool> _enabled;
    bool _heard = false;
};

} // namespace

std::unique_ptr<AnimationSwitch> makePortalAnimationSwitch(const QString &connectionName)
{
    return std::make_unique<PortalAnimationSwitch>(connectionName);
}

} // namespace zq

#include "portal_animation_switch.moc"
