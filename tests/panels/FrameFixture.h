#pragma once

// A panel frame in a shown window over a temporary folder, with the
// settings, caches and thumbnails of the test in a folder of its own, and
// an operation dialog that records what it was asked to do.

#include "support/PanelGlobals.h"
#include "support/TempDir.h"

#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/unitFlyingCow.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace frametest {

class TFrameEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        FFolder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(FFolder->isValid());
        QDir(FFolder->path()).mkpath(QStringLiteral("config"));
        QDir(FFolder->path()).mkpath(QStringLiteral("cache"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FFolder->filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(FFolder->filePath(QStringLiteral("cache"))));
        foundation::IniFilePath = FFolder->filePath(QStringLiteral("config/Quillenmark.ini"));
        foundation::LoadSettings(foundation::IniFilePath);
        InitPanelGlobals();
        panels::ShellFolderListMaker = [] { return std::make_unique<panels::TIShellFolderList>(); };
    }
    void TearDown() override
    {
        panels::ShellFolderListMaker = {};
        FinalizePanelGlobals();
        FFolder.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> FFolder;
};

// What a launched operation was: its kind, its target and its items.
struct TLaunchedOp {
    foundation::TOperationBetweenFrames Operation = foundation::opNone;
    QString Target;
    QStringList Items;
    bool Background = false;
};

class TRecordingFileOp : public panels::TformFileOp {
public:
    explicit TRecordingFileOp(QList<TLaunchedOp> &Runs)
        : FRuns(Runs)
    {
    }
    int AddFOToList() override { return int(FItems.size()); }
    void ListFOParams(int, const platform::PShellFolder &, PCItemIDList, platform::UniqueIDList aFullPIDL, int,
                      bool) override
    {
        FItems << foundation::PIDLToParsingName(aFullPIDL.get());
    }
    void Run() override
    {
        if (OnFrmFileOpCreated)
            OnFrmFileOpCreated(this);
        if (OnFrmFileOpLaunched)
            OnFrmFileOpLaunched(this);
        FRuns.append({OperationType, PIDLTarget ? foundation::PIDLToParsingName(PIDLTarget.get()) : CurrentDirectory,
                      FItems, DoOnBackGround});
        if (OnFrmFileOpDestroyed)
            OnFrmFileOpDestroyed(this);
    }

private:
    QList<TLaunchedOp> &FRuns;
    QStringList FItems;
};

// The middle of the upper half of cover Index's face where the strip
// stands now: a point on the cover that no neighbour overlaps.
inline QPoint CoverMiddle(const panels::TFlyingCow &Cow, int Index)
{
    const panels::TCoverRecord &cover = Cow.Cover(Index);
    const panels::TCoverPlace place = Cow.Place(Index);
    const float depth = std::abs(std::sin(place.r) * cover.w) - cover.w - 2.0f + 3.0f * place.z;
    return panels::TSceneProjection(Cow.size()).Project(place.x, -0.75f + cover.h, depth).toPoint();
}

// One frame in a window over a temporary folder holding two files and two
// folders; operation dialogs are recorded in Runs.
class FrameFixture : public TempDirTest {
protected:
    void SetUp() override
    {
        makeDir(QStringLiteral("alpha/inner"));
        makeDir(QStringLiteral("beta"));
        writeFile(QStringLiteral("one.txt"), QByteArray(1000, 'a'));
        writeFile(QStringLiteral("two.txt"), QByteArray(2000, 'b'));
        panels::RegisterFormFileOpClass([this](QWidget *, const QString &, const QString &) {
            return new TRecordingFileOp(Runs);
        });
        Window = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(Window.get());
        Frame = new panels::TFrame2(Window.get());
        Frame->setObjectName(QStringLiteral("Frame21"));
        Frame->SetOnPropertyChanged([this](QObject *, panels::TPropertyChanged Kind, bool Value) {
            if (Kind == panels::pcFileOperation)
                FileOperationNotes << Value;
        });
        layout->addWidget(Frame);
        Window->resize(900, 600);
        Frame->LVInit();
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Frame->ChangePath(path());
    }

    // red.png, blue.png (PictureBlue) and green.png, 64 pixels square, in
    // the frame's folder: pictures for the cover strip to show.
    static inline const QColor PictureBlue{0, 0, 255};
    void WriteColouredPictures()
    {
        for (const auto &[name, colour] : {std::pair{"red.png", QColor(Qt::red)}, std::pair{"blue.png", PictureBlue},
                                           std::pair{"green.png", QColor(Qt::green)}}) {
            QImage picture(64, 64, QImage::Format_RGB32);
            picture.fill(colour);
            ASSERT_TRUE(picture.save(pathOf(QLatin1String(name)), "PNG"));
        }
    }

    void TearDown() override
    {
        Window.reset();
        panels::RegisterFormFileOpClass(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    int IndexOf(const QString &Name) const
    {
        panels::TFrmLVControler *controler = Frame->Controler();
        for (int i = 0; i < controler->Count(); ++i)
            if (controler->ItemFileName(i, false) == Name)
                return i;
        return -1;
    }

    std::unique_ptr<QWidget> Window;
    panels::TFrame2 *Frame = nullptr;
    QList<TLaunchedOp> Runs;
    QList<bool> FileOperationNotes;
};

} // namespace frametest
