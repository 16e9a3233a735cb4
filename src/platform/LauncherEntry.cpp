/*
 * Sends the dock one D-Bus signal holding the whole progress state. Every call carries value,
 * visibility and urgency together, so a caller changing one must pass the other two as they should
 * remain.
 */
#include "platform/LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace platform {

const char LauncherEntryUri[] = "application://quillenmark.desktop";
const char LauncherEntryPath[] = "/com/canonical/unity/launcherentry/quillenmark";

void SetLauncherProgress(bool Visible, double Progress, bool Urgent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage update = QDBusMessage::createSignal(QLatin1String(LauncherEntryPath),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    const QVariantMap properties{
        {QStringLiteral("progress"), qBound(0.0, Progress, 1.0)},
        {QStringLiteral("progress-visible"), Visible},
        {QStringLiteral("urgent"), Urgent},
    };
    update << QString::fromLatin1(LauncherEntryUri) << properties;
    bus.send(update);
}

} // namespace platform
