#pragma once

// Including this makes the test program wait, before the application goes,
// until the end alerts of finished operations have had their time and freed
// themselves.

#include "fileops/uNotificationPopup.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

class TCloseEndAlerts : public ::testing::Environment {
public:
    void TearDown() override
    {
        fileops::TSpTBXDesktopAlertStack *stack = fileops::DefaultAlertStack();
        const auto allGone = [stack] {
            for (int i = 0; i < stack->Count(); ++i)
                if (stack->Items(i))
                    return false;
            return true;
        };
        EXPECT_TRUE(WaitUntil(allGone, 60000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

inline const ::testing::Environment *const CloseEndAlerts =
    ::testing::AddGlobalTestEnvironment(new TCloseEndAlerts);
