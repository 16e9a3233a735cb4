/*
 * Starts a private dbus-daemon, points the process at it through the environment, and checks that
 * three progress calls arrive as three Update signals with the right arguments. The address read
 * from the daemon's output serves both sides: the environment variable for the sender, a separate
 * named connection for the listener. The signals are gathered while WaitUntil waits, then compared
 * in sending order.
 */
#include "platform/LauncherEntry.h"

#include "support/EventWait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Records the Update signals it hears.
class UpdateListener : public QObject {
    Q_OBJECT
public:
    QList<QVariantList> Updates;

public Q_SLOTS:
    void Update(const QDBusMessage &Message) { Updates.append(Message.arguments()); }
};

} // namespace

// A session bus of the test's own: the progress reaches whoever listens
// there, as a dock would.
TEST(LauncherEntryTest, TheProgressReachesAListenerOnTheSessionBus)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    ASSERT_FALSE(daemon.isEmpty()) << "dbus-daemon is installed by scripts/setup";
    QProcess bus;
    // With --nofork the daemon stays our child, so terminate() at the end reaches it; its address
    // comes on descriptor 1, where readLine() picks it up.
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus.waitForReadyRead(60000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    // Must come before the first progress call: a session connection already open would stay on
    // the bus it was opened on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    QDBusConnection listener = QDBusConnection::connectToBus(address, QStringLiteral("listener"));
    ASSERT_TRUE(listener.isConnected());
    UpdateListener heard;
    // The empty service name accepts any sender, whose unique bus name is not known here.
    ASSERT_TRUE(listener.connect(QString(), QLatin1String(platform::LauncherEntryPath),
                                 QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"), &heard,
                                 SLOT(Update(QDBusMessage))));

    platform::SetLauncherProgress(true, 0.42, false);
    platform::SetLauncherProgress(true, 1.5, true);
    platform::SetLauncherProgress(false, 0, false);
    ASSERT_TRUE(WaitUntil([&] { return heard.Updates.size() == 3; }));
    // A progress of 1.5 is expected back as 1.0.
    const struct {
        double Progress;
        bool Visible;
        bool Urgent;
    } expected[] = {{0.42, true, false}, {1.0, true, true}, {0.0, false, false}};
    for (int i = 0; i < 3; ++i) {
        const QVariantList &update = heard.Updates[i];
        ASSERT_EQ(update.size(), 2);
        EXPECT_EQ(update[0].toString(), QLatin1String(platform::LauncherEntryUri));
        // A nested D-Bus map arrives as an unread QDBusArgument inside the variant, so it takes
        // qdbus_cast to unpack it.
        const QVariantMap properties = qdbus_cast<QVariantMap>(update[1]);
        EXPECT_DOUBLE_EQ(properties.value("progress").toDouble(), expected[i].Progress) << i;
        EXPECT_EQ(properties.value("progress-visible").toBool(), expected[i].Visible) << i;
        EXPECT_EQ(properties.value("urgent").toBool(), expected[i].Urgent) << i;
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
    bus.terminate();
    bus.waitForFinished(60000);
}

#include "LauncherEntry_test.moc"
