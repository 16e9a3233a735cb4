/*
 * Asks the desktop's screen-saver service over the session bus to hold off blanking, and later to
 * allow it again. Both requests are built by one helper and go through one blocking send. Nothing
 * is remembered here, so the caller has to keep the cookie from a successful Inhibit and hand it
 * to UnInhibit.
 */
#include "platform/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace platform {

namespace {

constexpr int CallTimeoutMs = 1000;

class ScreenSaverInhibitor : public SleepInhibitor {
public:
    bool Inhibit(const QString &application, const QString &reason, quint32 &cookie) override
    {
        QDBusMessage call = methodCall(QStringLiteral("Inhibit"));
        call << application << reason;
        const QDBusMessage reply = send(call);
        // An error reply, a timeout and the empty message that send returns without a bus all have
        // a type other than ReplyMessage, so they end here with cookie untouched.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        bool converted = false;
        cookie = reply.arguments().constFirst().toUInt(&converted);
        return converted;
    }

    void UnInhibit(quint32 cookie) override
    {
        QDBusMessage call = methodCall(QStringLiteral("UnInhibit"));
        call << cookie;
        send(call);
    }

private:
    static QDBusMessage methodCall(const QString &method)
    {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                              QStringLiteral("/org/freedesktop/ScreenSaver"),
                                              QStringLiteral("org.freedesktop.ScreenSaver"), method);
    }

    static QDBusMessage send(const QDBusMessage &call)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return {};
        return bus.call(call, QDBus::Block, CallTimeoutMs);
    }
};

} // namespace

std::unique_ptr<SleepInhibitor> CreateSessionBusSleepInhibitor()
{
    return std::make_unique<ScreenSaverInhibitor>();
}

} // namespace platform
