#include "fileops/uOperationEndAlert.h"

#include "support/EventWait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace fileops;

namespace {

// A notification service of our own on a private session bus: it keeps
// every Notify call it receives.
class TNotificationService : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("Notify"))
            return false;
        Calls << message;
        connection.send(message.createReply(QVariant::fromValue(1u)));
        return true;
    }
    QString introspect(const QString &) const override { return QString(); }

    QList<QDBusMessage> Calls;
};

class OperationEndAlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FBus.setProgram(QStringLiteral("dbus-daemon"));
        FBus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        FBus.start();
        ASSERT_TRUE(FBus.waitForStarted());
        ASSERT_TRUE(WaitUntil([this] { return FBus.canReadLine(); }, 30000));
        FAddress = QString::fromUtf8(FBus.readLine().trimmed());
        // The program's connection is the session bus; it is read from the
        // environment when first used.
        qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress.toUtf8());
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-daemon"));
        FBus.terminate();
        FBus.waitForFinished();
    }

    QProcess FBus;
    QString FAddress;
};

} // namespace

TEST_F(OperationEndAlertTest, PostsADesktopNotification)
{
    QDBusConnection server = QDBusConnection::connectToBus(FAddress, QStringLiteral("notification-daemon"));
    ASSERT_TRUE(server.isConnected());
    TNotificationService service;
    ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

    struct TCase {
        QString Header, Text;
        bool IsError;
        const char *Icon;
        uchar Urgency;
    };
    const QList<TCase> cases = {
        {QStringLiteral("Quillenmark - Copy finished"), QStringLiteral("The operation completed successfully"), false,
         "dialog-information", 1},
        {QStringLiteral("Quillenmark - Delete finished"),
         QStringLiteral("The operation has been aborted or has encountered a problem."), true, "dialog-error", 2},
    };
    for (const TCase &c : cases) {
        const qsizetype before = service.Calls.size();
        ShowOperationEndAlert(nullptr, c.Header, c.Text, c.IsError);
        ASSERT_TRUE(WaitUntil([&] { return service.Calls.size() > before; }, 30000));
        const QList<QVariant> args = service.Calls.last().arguments();
        ASSERT_EQ(args.size(), 8);
        EXPECT_EQ(args.at(0).toString(), QStringLiteral("Quillenmark"));
        EXPECT_EQ(args.at(1).toUInt(), 0u);
        EXPECT_EQ(args.at(2).toString(), QLatin1String(c.Icon));
        EXPECT_EQ(args.at(3).toString(), c.Header);
        EXPECT_EQ(args.at(4).toString(), c.Text);
        EXPECT_TRUE(args.at(5).toStringList().isEmpty());
        const QVariantMap hints = qdbus_cast<QVariantMap>(args.at(6));
        EXPECT_EQ(hints.value(QStringLiteral("urgency")).toInt(), c.Urgency);
        EXPECT_EQ(args.at(7).toInt(), 5000);
    }
    server.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}
