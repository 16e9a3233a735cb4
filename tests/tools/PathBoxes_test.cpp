/*
 * Checks that the path boxes of three windows offer the right completions without reaching the
 * file system from the window's thread. Each factory builds a window and hands back its line edit,
 * the completion model is looked up in the auto-complete list by that edit, and a deliberately
 * slow mount records the calls that came from that thread. The same steps then run for every box
 * in the table.
 */
#include "fileops/frmDoArchive.h"
#include "fileops/frmFileOperations.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uPathCompletionModel.h"
#include "tools/frmDiffText.h"

#include "support/CompletionsOf.h"
#include "support/EventWait.h"
#include "support/SlowMount.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using foundation::TPathCompletionModel;

namespace {

// A window made for the test and its path box.
struct TPathBox {
    // Edit points into this window, so the window must be kept as long as the edit is used.
    std::unique_ptr<QWidget> Window;
    QLineEdit *Edit = nullptr;
};

TPathBox FileOperationDestination()
{
    auto dialog = std::make_unique<fileops::TformFileOp>();
    // The edit is fetched before the dialog is moved into the result; afterwards the local pointer
    // is empty.
    QLineEdit *edit = dialog->BEdDestination;
    return {std::move(dialog), edit};
}

TPathBox ArchiveDestination(const QString &IniFile)
{
    auto dialog = std::make_unique<fileops::TformCreateArchive>(fileops::TMachine{quint64(1) << 30, 2}, IniFile);
    QLineEdit *edit = dialog->SpTBXBEPathAndHist->lineEdit();
    return {std::move(dialog), edit};
}

TPathBox ComparedFilePath()
{
    auto frame = std::make_unique<tools::TFrameDiffTxt>();
    QLineEdit *edit = frame->edPathA;
    return {std::move(frame), edit};
}

TPathCompletionModel *CompletionModelOf(const QLineEdit *Edit)
{
    // The result is null when no record belongs to the edit, which the test takes as a box without
    // path completion.
    for (const foundation::TACRecord &record : foundation::AutoCompleteList()) {
        if (record.EditBoxHandle == Edit)
            return record.Strings;
    }
    return nullptr;
}

using PathBoxes = TempDirTest;

} // namespace

// The path boxes of the dialogs complete from names read on a worker: where
// every call reaches the file system, none comes from the window's thread.
// A box that wants a folder offers no file.
TEST_F(PathBoxes, CompletingTouchesNoFileFromTheWindowsThread)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 20, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString typed = pathOf(QStringLiteral("mnt/slow/f1"));
    QStringList files{typed};
    // Adds f10 to f19, so f1 has eleven matches including itself.
    for (int i = 10; i < 20; ++i)
        files.append(typed + QString::number(i - 10));
    files.sort();

    const struct {
        const char *box;
        std::function<TPathBox()> make;
        bool foldersOnly;
    } boxes[] = {
        {"the file operation's destination", FileOperationDestination, true},
        {"the archive's destination", [this] { return ArchiveDestination(pathOf(QStringLiteral("settings.ini"))); },
         true},
        {"a compared file's path", ComparedFilePath, false},
    };
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.box);
        const TPathBox box = b.make();
        TPathCompletionModel *model = CompletionModelOf(box.Edit);
        ASSERT_NE(model, nullptr) << "the box completes paths";
        ASSERT_EQ(box.Edit->completer()->model(), model);
        QSignalSpy answered(model, &TPathCompletionModel::Loaded);
        // Calls made while the window was being built are left out of the check.
        const qsizetype callsBefore = mount.CallsFrom().size();
        // This first request sets off the reading and its result is ignored; the second one, after
        // Loaded, sees the names.
        CompletionsOf(box.Edit->completer(), typed);
        ASSERT_TRUE(WaitUntil([&] { return answered.count() > 0; }));
        EXPECT_EQ(CompletionsOf(box.Edit->completer(), typed), b.foldersOnly ? QStringList() : files);
        EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "") << "calls from the window's thread";
    }
}
