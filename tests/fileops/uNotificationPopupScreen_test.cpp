// qm-test-label: xvfb
#include "fileops/uNotificationPopup.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

using namespace fileops;

namespace {

// A window manager on the test's X server, as on a desktop; none when
// openbox is not installed.
class WindowManager {
public:
    WindowManager()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            return;
        FProcess.start(QStringLiteral("openbox"), {});
        FProcess.waitForStarted();
        WaitUntil([] { return Running(); }, 10000);
    }
    ~WindowManager()
    {
        FProcess.terminate();
        FProcess.waitForFinished();
    }

private:
    // A window manager announces itself on the root window.
    static bool Running()
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        xprop.waitForFinished();
        return xprop.readAllStandardOutput().contains("window id");
    }

    QProcess FProcess;
};

QString ScreenshotFolder()
{
    const QString folder = QFileInfo(QuillenmarkExecutable()).absoluteDir().absoluteFilePath("../screenshots");
    QDir().mkpath(folder);
    return folder;
}

bool IsFrameGrey(QRgb Pixel)
{
    return qRed(Pixel) == 0x80 && qGreen(Pixel) == 0x80 && qBlue(Pixel) == 0x80;
}

} // namespace

// Two alerts on a real X server, saved as "screenshots/DesktopAlerts.png"
// in the build folder for a person to look at: both in the bottom-right
// corner of the work area, one on top of the other, each with its grey
// frame, header strip, icon, bold header and wrapped message.
TEST(DesktopAlertScreen, TwoAlertsStackInTheCornerOfTheScreen)
{
    WindowManager windowManager;
    const QPixmap icon = QIcon::fromTheme(QStringLiteral("dialog-information"),
                                          QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation))
                             .pixmap(32, 32);
    QList<QPointer<TSpTBXDesktopAlert>> alerts;
    const QStringList headers = {QStringLiteral("Copy finished"), QStringLiteral("Delete finished")};
    const QStringList messages = {
        QStringLiteral("The operation completed successfully"),
        QStringLiteral("The operation has been aborted or has encountered a problem. Some items are left.")};
    for (int i = 0; i < 2; ++i) {
        auto *alert = new TSpTBXDesktopAlert;
        alert->SetHeaderText(headers[i]);
        alert->SetMessageText(messages[i]);
        alert->SetImage(icon);
        alert->StyleOptions()->SetDisplayDuration(0);
        alert->Execute();
        alerts.append(alert);
    }
    for (const auto &alert : alerts) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert->Form()));
        ASSERT_TRUE(WaitUntil([&] { return !alert->StyleOptions()->Active(); }));
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const QRect lower = alerts[0]->Form()->frameGeometry();
    const QRect upper = alerts[1]->Form()->frameGeometry();
    EXPECT_EQ(lower.bottomRight(), area.bottomRight());
    EXPECT_EQ(upper.bottomRight(), lower.topRight() - QPoint(0, 1));

    // What the X server really shows, once it has drawn both.
    QImage shot;
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        shot = screen->grabWindow(0).toImage();
        return IsFrameGrey(shot.pixel(lower.topLeft())) && IsFrameGrey(shot.pixel(upper.topLeft()));
    }, 10000));
    EXPECT_TRUE(shot.save(QDir(ScreenshotFolder()).filePath(QStringLiteral("DesktopAlerts.png"))));
    for (const QRect &frame : {lower, upper}) {
        EXPECT_TRUE(IsFrameGrey(shot.pixel(frame.bottomRight())));
        EXPECT_TRUE(IsFrameGrey(shot.pixel(frame.topRight())));
    }
    // The icon shows in its column left of the texts.
    const QImage lowerShot = shot.copy(lower);
    const QRect iconColumn(1, ScaledAlertSize(DesktopAlertHeaderHeight), ScaledAlertSize(DesktopAlertIconWidth),
                           lower.height() - ScaledAlertSize(DesktopAlertHeaderHeight) - 1);
    const QRgb body = lowerShot.pixel(iconColumn.topLeft() + QPoint(1, 1));
    bool iconDrawn = false;
    for (int y = iconColumn.top(); y <= iconColumn.bottom() && !iconDrawn; ++y)
        for (int x = iconColumn.left(); x <= iconColumn.right() && !iconDrawn; ++x)
            iconDrawn = lowerShot.pixel(x, y) != body;
    EXPECT_TRUE(iconDrawn);

    for (const auto &alert : alerts)
        delete alert.data();
    WaitUntil([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return QApplication::topLevelWidgets().isEmpty();
    });
}
