/*
 * Checks how Qt keys and mouse buttons map to application command numbers, and how a services
 * object passes a media key press on to a main window and runs a report action. The services
 * object is called first with neither target set and then with both, so the same calls show the
 * idle case and the working one.
 */
#include "panels/uMainGuiServices.h"

#include <QAction>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace panels;

namespace {

class TRecordingWindow : public QWidget {
public:
    QList<int> Keys;

protected:
    void keyPressEvent(QKeyEvent *Event) override { Keys << Event->key(); }
};

} // namespace

TEST(MainGuiServices, KeysAndButtonsMapToTheirCommandNumbers)
{
    const struct {
        int Key;
        int Command;
        bool Media;
    } cases[] = {
        {Qt::Key_Back, 1, false},
        {Qt::Key_Forward, 2, false},
        {Qt::Key_Refresh, 3, false},
        {Qt::Key_MediaNext, 11, true},
        {Qt::Key_MediaPrevious, 12, true},
        {Qt::Key_MediaStop, 13, true},
        {Qt::Key_MediaTogglePlayPause, 14, true},
        {Qt::Key_MediaPlay, 46, true},
        {Qt::Key_MediaPause, 47, true},
        {Qt::Key_A, 0, false},
    };
    for (const auto &c : cases) {
        // Key_A stands for input without a command: it gives 0, and 0 must not count as a media
        // command.
        EXPECT_EQ(AppCommandOfKey(c.Key), c.Command) << c.Key;
        EXPECT_EQ(IsMediaAppCommand(c.Command), c.Media) << c.Command;
    }
    EXPECT_EQ(AppCommandOfMouseButton(Qt::BackButton), 1);
    EXPECT_EQ(AppCommandOfMouseButton(Qt::ForwardButton), 2);
    EXPECT_EQ(AppCommandOfMouseButton(Qt::LeftButton), 0);
}

TEST(MainGuiServices, MediaKeysReachTheMainWindowAndTheReportActionRuns)
{
    TMainGuiServices services;
    const QKeyEvent play(QEvent::KeyPress, Qt::Key_MediaPlay, Qt::NoModifier);
    // Without a main form the key is reported as not forwarded, and the report call must return
    // harmlessly without an action.
    EXPECT_FALSE(services.ForwardMediaCommand(play));
    services.ExecuteActReport();

    TRecordingWindow window;
    QAction report;
    int reports = 0;
    QObject::connect(&report, &QAction::triggered, [&] { ++reports; });
    services.MainForm = &window;
    services.ActReport = &report;
    EXPECT_TRUE(services.ForwardMediaCommand(play));
    services.ExecuteActReport();
    // One entry only: the press refused earlier was not kept for later delivery.
    EXPECT_EQ(window.Keys, QList<int>{Qt::Key_MediaPlay});
    EXPECT_EQ(reports, 1);
}
