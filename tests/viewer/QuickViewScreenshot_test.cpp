// qm-test-label: xvfb
#include "shell/MainWindowFixture.h"
#include "shell/uQMListerManager.h"

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <array>

using namespace shell;

namespace {

QString ScreenshotFolder()
{
    const QString folder = QFileInfo(QuillenmarkExecutable()).absoluteDir().absoluteFilePath("../screenshots");
    QDir().mkpath(folder);
    return folder;
}

// How many of the code view's syntax colours for C++ (keywords navy,
// comments green, numbers teal, strings purple, preprocessor olive) show
// in a fair number of pixels; plain text, toolbars and frames have none.
int SyntaxColours(const QImage &Picture)
{
    const std::array<QColor, 5> colours = {QColor(0, 0, 127), QColor(0, 127, 0), QColor(0, 127, 127),
                                           QColor(127, 0, 127), QColor(127, 127, 0)};
    std::array<int, 5> counts{};
    for (int y = 0; y < Picture.height(); ++y)
        for (int x = 0; x < Picture.width(); ++x) {
            const QColor pixel = Picture.pixelColor(x, y);
            for (size_t i = 0; i < colours.size(); ++i)
                if (std::abs(pixel.red() - colours[i].red()) < 24 && std::abs(pixel.green() - colours[i].green()) < 24
                    && std::abs(pixel.blue() - colours[i].blue()) < 24)
                    ++counts[i];
        }
    return int(std::count_if(counts.begin(), counts.end(), [](int Count) { return Count >= 20; }));
}

// F3 on a C++ file in a panel: a viewer window of its own shows the code
// in colour. The picture is kept in build/screenshots.
TEST_F(MainWindowTest, F3ShowsColouredCodeInAViewerWindow)
{
    qputenv("QM_UNATTENDED", "1");
    TQMListerManager::SetViewerExecutable(QuillenmarkExecutable());
    const QString folder = makeDir(QStringLiteral("src"));
    writeFile(QStringLiteral("src/hello.cpp"),
              "// Greets the world.\n#include <cstdio>\n\nint main()\n{\n"
              "    const char *text = \"Hello, world\";\n    std::puts(text);\n    return 42;\n}\n");
    // The left panel's cover strip (OpenGL) stays out of this picture.
    writeSettings("[LeftPane]\nThumbFlowLV1Visible=0\n");
    TfrmMainGui &gui = open();
    gui.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gui));
    gui.activateWindow();
    gui.Frame21->ChangePath(folder);
    panels::TFrmLVControler *controler = qobject_cast<TFrame2Slot *>(gui.Frame21)->Frame()->Controler();
    int index = -1;
    ASSERT_TRUE(WaitUntil([&] {
        for (int i = 0; i < controler->Count(); ++i)
            if (controler->ItemFileName(i, false) == QLatin1String("hello.cpp"))
                index = i;
        return index >= 0;
    }));
    gui.Frame21->FocusList();
    ASSERT_TRUE(WaitUntil([&] { return gui.FocusedPanel() == gui.Frame21; }));
    controler->SetFocusedItem(index);
    gui.Action(QStringLiteral("ActQuickViewOut"))->trigger();

    TQMListerManager &manager = GetListerManager();
    ASSERT_EQ(manager.Count(), 1);
    ASSERT_TRUE(WaitUntil([&] { return manager.MainformHandle(0) != 0; }));
    // Only the viewer's window is left on the screen.
    gui.hide();
    QImage shot;
    const bool coloured = WaitUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return SyntaxColours(shot) >= 3;
    }, 30000);
    shot.save(ScreenshotFolder() + QStringLiteral("/viewer-f3-cpp.png"));
    EXPECT_TRUE(coloured) << "syntax colours: " << SyntaxColours(shot);
    manager.Clear();
    qunsetenv("QM_UNATTENDED");
}

} // namespace
