/*
 * Shows the end-of-operation alert twice, once as a success and once with the error flag set, and
 * reads the texts back from the labels of its form. Guarded pointers to the alert and the form
 * turn null when the objects are destroyed, so the test can watch them go.
 */
#include "fileops/uOperationEndAlert.h"

#include "fileops/uNotificationPopup.h"
#include "fileops/uNotificationPopupForm.h"
#include "support/EventWait.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace fileops;

// The end of an operation shows the corner alert with its header and text,
// which stays its time and frees itself.
TEST(OperationEndAlertTest, ShowsACornerAlertThatFreesItself)
{
    // A fixed rectangle keeps the result independent of the screen the test runs on.
    DesktopAlertWorkArea = [] { return QRect(0, 0, 1600, 1000); };
    QWidget owner;
    struct TCase {
        QString Header, Text;
        bool IsError;
    };
    const QList<TCase> cases = {
        {QStringLiteral("Quillenmark - Copy finished"), QStringLiteral("The operation completed successfully"), false},
        {QStringLiteral("Quillenmark - Delete finished"),
         QStringLiteral("The operation has been aborted or has encountered a problem."), true},
    };
    for (const TCase &c : cases) {
        const QPointer<TSpTBXDesktopAlert> alert = ShowOperationEndAlert(&owner, c.Header, c.Text, c.IsError);
        ASSERT_TRUE(alert);
        const QPointer<TSpTBXFormDesktopAlert> form = alert->Form();
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->lblHeader->text(), c.Header);
        EXPECT_EQ(form->lblText->text(), c.Text);
        EXPECT_FALSE(alert->Image().isNull());
        // Both must be gone before the next case shows its own alert.
        EXPECT_TRUE(WaitUntil([&] { return alert.isNull() && form.isNull(); }));
    }
}
