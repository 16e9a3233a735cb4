#include "fileops/uOperationEndAlert.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace fileops {

namespace {

// The alert stays as long as the progress window's alert would.
constexpr int AlertDurationMs = 5000;

} // namespace

void ShowOperationEndAlert(QWidget *, const QString &header, const QString &text, bool isError)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage notify =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                       QStringLiteral("/org/freedesktop/Notifications"),
                                       QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(isError ? 2 : 1)}};
    notify << QStringLiteral("Quillenmark") << 0u
           << (isError ? QStringLiteral("dialog-error") : QStringLiteral("dialog-information")) << header << text << QStringList()
           << hints << AlertDurationMs;
    // Fire and forget: a missing notification daemon must not hold up the
    // window that announces the end.
    bus.send(notify);
}

} // namespace fileops
