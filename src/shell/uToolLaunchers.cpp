/*
 * Turns what is selected or focused in the two file panels into real paths on disk and starts the
 * comparison tool, the hash tool, the editor or a new instance with them. Items inside an archive
 * or on a server have to be extracted first, which may finish after the command has returned. The
 * commands therefore pass their remaining work along as a callback, and a comparison joins its two
 * callbacks through TBothThen. Owners and panels needed later are held in a QPointer, since they
 * may be destroyed in the meantime.
 */
#include "shell/uToolLaunchers.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "platform/CommandFieldCodes.h"
#include "platform/RawFile.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSkinEngine.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/uFileOpInterfaces.h"
#include "shell/uPanelSlot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <stdexcept>

namespace shell {

QString LauncherExecutable;

QString QMDiffErrSelect2ItemsToCompare = QStringLiteral("Please select two files, or two folders, to compare");
QString QMDiffErrNotSameType = QStringLiteral("You cannot compare a file with a folder");
QString QMDiffErrVirtualFolder = QStringLiteral("Cannot synchronize virtual folders");
QString QMLaunchOpsEndError = QStringLiteral("The operation has been aborted or has encountered a problem.");
QString QMErrNoItemSelected = QStringLiteral("Please select at least one item");
QString QMErrFileNotFound = QStringLiteral("File not found");
QString QMDiffToolCommandUnusable =
    QStringLiteral("The comparison tool's parameters \"%1\" cannot be filled with the two paths: %2.");
QString QMHashListNotWritten = QStringLiteral("The list of files for the hash tool could not be written to \"%1\": %2");
QString QMHashListLineBreak =
    QStringLiteral("The name \"%1\" holds a line break; a list of several files cannot hand it to the hash tool. "
                   "Hash it on its own.");

namespace {

void ShowError(const QString &Text)
{
    foundation::AppMessageBox(Text, foundation::MB_OK | foundation::MB_ICONERROR);
}

QString CurrentSkinName()
{
    return foundation::SkinManager().CurrentSkinName();
}

// The item of Panel with the file name of Other, focused; else the panel's
// focused item, its focus put back where it was.
TPanelItem SameNameOrFocused(panels::TFrame2 *Frame, const TPanelItem &Other)
{
    panels::TFrmLVControler *controler = Frame->Controler();
    // Remembered because a search by name that finds nothing may still have moved the focus. A
    // name that is found keeps the focus, and the item is then read back as the focused one.
    const int before = controler->GetFocusedItemIndex();
    if (controler->SetFocusedByFileName(Other.Name))
        return FocusedPanelItem(Frame).value_or(TPanelItem{});
    if (before >= 0)
        controler->SetFocusedItem(before);
    return FocusedPanelItem(Frame).value_or(TPanelItem{});
}

bool IsRealPath(const QString &Path)
{
    return !Path.isEmpty() && platform::PathExists(Path);
}

// An item of an archive or a server becomes a file of its own first: its
// path names it inside the container, never a file on disk, even when a
// file of that name exists. Done gets the real path, or none. The item is
// read before this returns; Done may run later, once it is extracted.
void MakeRealThen(const TPanelItem &Item, std::function<void(std::optional<QString> Path)> Done)
{
    const panels::TBaseFrmLVModel *model = Item.Frame->Controler()->ModelInUse();
    // The model is asked before the path: an archive entry may carry a path that also exists on
    // disk and would pass the second test alone. A file-system item whose path does not exist
    // takes the conversion below.
    if (model && model->IsWindowsFS() && IsRealPath(Item.Path)) {
        Done(Item.Path);
        return;
    }
    Item.Frame->Controler()->ForceFSItemToRealShellThen(
        Item.FSItem, true, true, [Done = std::move(Done)](std::optional<QStringList> Paths) {
            // One item went in, so exactly one path must come back; none or several count as a
            // failure.
            if (!Paths || Paths->size() != 1)
                Done(std::nullopt);
            else
                Done(Paths->first());
        });
}

// The folder a side compares: an archive's listed items extracted to a new
// temporary folder, else the panel's path. Done gets it, empty when the
// extraction failed.
void ComparedFolderThen(panels::TFrame2 *Frame, std::function<void(QString Folder)> Done)
{
    panels::TFrmLVControler *controler = Frame->Controler();
    panels::TNonFSFolderList *archive = controler->ModelInUseForNonWinFS();
    // The archive model counts only while it is the one in use; otherwise the panel's own path is
    // the folder.
    if (!archive || controler->ModelInUse() != archive) {
        Done(controler->Path());
        return;
    }
    QStringList paths;
    // The ".." row stands for the parent, not for content of the listed folder, so it is not
    // extracted.
    for (int i = 0; i < controler->Count(); ++i)
        if (!controler->ItemIsUpDirDotDot(i))
            paths.append(controler->ItemFileName(i, true));
    const QString temp = foundation::CreateUniqueTempFolder();
    // The program's common temporary folder as the result counts as a failure. Hash lists are
    // written there too, and the comparison would show such strangers among the extracted items.
    if (QDir(temp) == QDir(foundation::GetAppTempFolder())) {
        Done({});
        return;
    }
    // Done is copied into the callback, not moved, because it is still needed here when
    // ExtractItems returns false.
    if (!archive->ExtractItems(paths, temp + u'/', true, false, false,
                               [temp, Done](bool Ok) { Done(Ok ? temp : QString()); }))
        Done({});
}

// Two answers that come in any order, then the step that needs both.
template <typename T>
struct TBothThen {
    // When T is itself an optional, the outer one tells that the answer arrived and the inner one
    // whether it holds a path. A failed answer thus still fills its slot, and Then can read both.
    std::optional<T> First, Second;
    int Arrived = 0;
    std::function<void(const T &, const T &)> Then;
    // Makes the callback for one side. Both callbacks share the object, which lives as long as one
    // of them is held. Each must be called exactly once: a side that answers twice would bring the
    // count to 2 with the other slot empty, and a side that stays silent keeps Then from running.
    static std::function<void(T)> Side(const std::shared_ptr<TBothThen> &Both, bool IsFirst)
    {
        return [Both, IsFirst](T Value) {
            (IsFirst ? Both->First : Both->Second) = std::move(Value);
            // If the second item is ready first, its slot is filled and the count is 1, so nothing
            // happens. The first item's answer makes it 2, and Then gets the values as first and
            // second, whatever order they came in.
            if (++Both->Arrived == 2)
                Both->Then(*Both->First, *Both->Second);
        };
    }
};

// The real files of the focused panel's selection (or its focused item):
// the file-system panel's own paths, others' extracted copies.
void RealSelectionThen(panels::TFrame2 *Frame, bool FocusedFileOnly, std::function<void(QStringList Paths)> Done)
{
    panels::TFrmLVControler *controler = Frame->Controler();
    // Paths of the file system need no extraction, so Done runs before this function returns.
    // Callers must have everything Done uses ready before the call.
    if (controler->ModelInUse() && controler->ModelInUse()->IsWindowsFS()) {
        QStringList paths;
        const QList<TPanelItem> items = FocusedFileOnly ? QList<TPanelItem>() : SelectedPanelItems(Frame, false);
        for (const TPanelItem &item : items)
            paths.append(item.Path);
        if (FocusedFileOnly)
            if (const std::optional<TPanelItem> focused = FocusedPanelItem(Frame))
                paths.append(focused->Path);
        Done(paths);
        return;
    }
    controler->ForceSelectionToRealShellThen(true, true, FocusedFileOnly,
                                             [Done = std::move(Done)](std::optional<QStringList> Paths) {
                                                 // A failed extraction reaches the caller as an empty
                                                 // list, just like an empty selection.
                                                 Done(Paths.value_or(QStringList()));
                                             });
}

// False when the start failed (and was reported).
bool StartProgram(QWidget *Owner, const QString &Program, const QStringList &Arguments)
{
    // Follows the ShellExecute convention, in which values up to 32 are error codes.
    return foundation::ShellExecuteReport(Owner, Program, Arguments) > 32;
}

} // namespace

QString OwnExecutable()
{
    return LauncherExecutable.isEmpty() ? QCoreApplication::applicationFilePath() : LauncherExecutable;
}

std::optional<QStringList> ExternalDiffArguments(const QString &Pattern, const QString &First, const QString &Second,
                                                 QString *Error)
{
    return platform::UserCommandArguments(Pattern, {First, Second}, Error);
}

QString WriteHashListFile(const QStringList &Paths)
{
    // Checked before the file is created, so a refused name leaves no file behind. In the list a
    // line break ends a path, and "a\nb" would read as two. A single path never comes here:
    // HashToolArguments hands it over as an argument.
    for (const QString &path : Paths)
        if (path.contains(u'\n') || path.contains(u'\r'))
            throw std::runtime_error(QMHashListLineBreak.arg(path).toStdString());
    const QString folder = foundation::GetAppTempFolder();
    QTemporaryFile file(folder + QLatin1String("QMHash-XXXXXX.lst"));
    // The file must outlive this object, whose destructor would otherwise delete it before the
    // started program could read it.
    file.setAutoRemove(false);
    if (!file.open())
        throw std::runtime_error(QMHashListNotWritten.arg(folder, file.errorString()).toStdString());
    QByteArray data("\xFF\xFE");
    QString text;
    for (const QString &path : Paths)
        text += path + u'\n';
    // QString counts UTF-16 code units of two bytes each, so a character stored as a surrogate
    // pair is covered as well. The one path "/a" becomes three units with its line break, 6 bytes,
    // and 8 with the mark.
    data += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // A write may only fill the buffer, so a full disk can show up as late as the flush. The error
    // text is taken before remove, which may replace it.
    if (file.write(data) != data.size() || !file.flush()) {
        const QString error = file.errorString();
        file.remove();
        throw std::runtime_error(QMHashListNotWritten.arg(file.fileName(), error).toStdString());
    }
    return file.fileName();
}

QStringList HashToolArguments(const QStringList &Paths, const QString &Skin)
{
    if (Paths.size() == 1)
        return {QStringLiteral("-QMHash"), Paths.first(), Skin};
    // StartHashTool relies on this order: index 1 tells that a list is used, and index 2 is the
    // file to delete when the start fails.
    return {QStringLiteral("-QMHash"), QStringLiteral("--list"), WriteHashListFile(Paths), Skin};
}

std::optional<TComparisonPair> ChooseComparisonPair(TPanelSlot *Focused, TPanelSlot *Opposite, bool FocusedOnRight)
{
    panels::TFrame2 *focused = FrameOf(Focused);
    panels::TFrame2 *opposite = FrameOf(Opposite);
    if (!focused || !opposite)
        return std::nullopt;
    // A selection goes before the focus, and the focused panel before the opposite one. With a.txt
    // alone selected on the focused side, the opposite panel is searched for a.txt and, failing
    // that, gives its focused item. Selected items beyond those needed for the pair are ignored.
    const QList<TPanelItem> a = SelectedPanelItems(focused, false);
    const QList<TPanelItem> b = SelectedPanelItems(opposite, false);
    TComparisonPair pair;
    bool ordered = true;
    if (a.size() >= 2) {
        pair = {a[0], a[1]};
        // Both items come from one panel, so there is no left or right between them and they keep
        // their order in the selection.
        ordered = false;
    } else if (a.size() == 1 && !b.isEmpty()) {
        pair = {a[0], b[0]};
    } else if (a.size() == 1) {
        pair = {a[0], SameNameOrFocused(opposite, a[0])};
    } else if (b.size() >= 2) {
        pair = {b[0], b[1]};
        ordered = false;
    } else if (b.size() == 1) {
        pair = {SameNameOrFocused(focused, b[0]), b[0]};
    } else {
        pair.first = FocusedPanelItem(focused).value_or(TPanelItem{});
        // Without a focused item on the first side there is no name to look for. The pair then
        // keeps an empty first path, which CompareItems answers with a message.
        pair.second = pair.first.Path.isEmpty() ? FocusedPanelItem(opposite).value_or(TPanelItem{})
                                                : SameNameOrFocused(opposite, pair.first);
    }
    // The pair was built with the focused panel first. When that panel is the right one, {right
    // item, left item} is turned round so that the left item leads.
    if (ordered && FocusedOnRight)
        std::swap(pair.first, pair.second);
    return pair;
}

void StartComparison(QWidget *Owner, const QString &First, const QString &Second)
{
    using namespace foundation;
    const QString tool = PathOfExternalDiffTool.trimmed();
    // A path in the settings that is empty or no longer names a file falls back to the built-in
    // comparison. Unusable parameters do not: they are reported and nothing starts.
    if (!UseInternalDiffTool && !tool.isEmpty() && QFileInfo(tool).isFile()) {
        QString reason;
        if (const std::optional<QStringList> arguments =
                ExternalDiffArguments(ParamsOfExternalDiffTool, First, Second, &reason))
            StartProgram(Owner, tool, *arguments);
        else
            ShowError(QMDiffToolCommandUnusable.arg(ParamsOfExternalDiffTool, reason));
        return;
    }
    StartProgram(Owner, OwnExecutable(), {QStringLiteral("-QMDiff"), First, Second, CurrentSkinName()});
}

void CompareItems(QWidget *Owner, TPanelSlot *Focused, TPanelSlot *Opposite, bool FocusedOnRight)
{
    std::optional<TComparisonPair> pair = ChooseComparisonPair(Focused, Opposite, FocusedOnRight);
    if (!pair)
        return;
    auto &[first, second] = *pair;
    // Tested before the types, since an item that is missing has no meaningful folder flag and
    // would draw the wrong message.
    if (first.Path.isEmpty() || second.Path.isEmpty()) {
        ShowError(QMDiffErrSelect2ItemsToCompare);
        return;
    }
    if (first.IsFolder != second.IsFolder) {
        ShowError(QMDiffErrNotSameType);
        return;
    }
    // Both are read now: the panels' records may be gone once either is
    // extracted.
    using TRealPath = std::optional<QString>;
    auto both = std::make_shared<TBothThen<TRealPath>>();
    // Then must be set before either side is asked, because file-system items answer at once. For
    // two such items the comparison starts inside the second MakeRealThen call below.
    both->Then = [owner = QPointer<QWidget>(Owner)](const TRealPath &First, const TRealPath &Second) {
        if (!First || !Second)
            ShowError(QMLaunchOpsEndError);
        else
            StartComparison(owner, *First, *Second);
    };
    MakeRealThen(first, TBothThen<TRealPath>::Side(both, true));
    MakeRealThen(second, TBothThen<TRealPath>::Side(both, false));
}

void CompareListedPaths(QWidget *Owner, TPanelSlot *Left, TPanelSlot *Right)
{
    panels::TFrame2 *left = FrameOf(Left);
    panels::TFrame2 *right = FrameOf(Right);
    if (!left || !right)
        return;
    // Both panels are checked before either is extracted, so a refusal leaves no extracted files
    // behind.
    for (const panels::TFrame2 *frame : {left, right})
        if (frame->Controler()->ModelInUse() == frame->Controler()->ModelInUseForThisFS()
            && frame->Controler()->PathIsVirtualFolder()) {
            ShowError(QMDiffErrVirtualFolder);
            return;
        }
    auto both = std::make_shared<TBothThen<QString>>();
    both->Then = [owner = QPointer<QWidget>(Owner)](const QString &First, const QString &Second) {
        StartComparison(owner, First, Second);
    };
    ComparedFolderThen(left, TBothThen<QString>::Side(both, true));
    ComparedFolderThen(right, TBothThen<QString>::Side(both, false));
}

void StartHashTool(QWidget *Owner, TPanelSlot *Focused)
{
    panels::TFrame2 *frame = FrameOf(Focused);
    if (!frame)
        return;
    // Shared by both attempts below, the one with the selection and the one with the focused item.
    const auto start = [owner = QPointer<QWidget>(Owner)](const QStringList &Paths) {
        if (Paths.isEmpty()) {
            ShowError(QMErrNoItemSelected);
            return;
        }
        try {
            // With several paths this writes the list file; a failure there arrives in the catch
            // below, its text already worded for the user.
            const QStringList arguments = HashToolArguments(Paths, CurrentSkinName());
            // Nobody else would ever delete the list.
            if (!StartProgram(owner, OwnExecutable(), arguments) && arguments.at(1) == QLatin1String("--list"))
                QFile::remove(arguments.at(2));
        } catch (const std::runtime_error &error) {
            // The text was stored by toStdString, which encodes as UTF-8, so it is decoded the
            // same way.
            ShowError(QString::fromUtf8(error.what()));
        }
    };
    // Nothing selected: the focused item.
    RealSelectionThen(frame, false, [frame = QPointer<panels::TFrame2>(frame), start](const QStringList &Paths) {
        // An empty first answer leads to a second try with the focused item. If the panel is gone
        // by then, the empty list goes to start, which shows the message.
        if (!Paths.isEmpty() || !frame)
            start(Paths);
        else
            RealSelectionThen(frame, true, start);
    });
}

void StartNewInstance(QWidget *Owner)
{
    StartProgram(Owner, OwnExecutable(), {QStringLiteral("-New")});
}

void EditFocusedFile(QWidget *Owner, TPanelSlot *Focused)
{
    panels::TFrame2 *frame = FrameOf(Focused);
    if (!frame)
        return;
    const std::optional<TPanelItem> focused = FocusedPanelItem(frame);
    panels::TFrmLVControler *controler = frame->Controler();
    if (!focused || focused->IsFolder || !controler->ItemIsWinFS(controler->GetFocusedItemIndex()))
        return;
    // Read now, because the callback may run after the panel has moved to another folder.
    // cleanPath also drops a trailing slash, so "/home/u/" becomes "/home/u".
    const QString folder = QDir::cleanPath(controler->Path());
    RealSelectionThen(frame, true, [owner = QPointer<QWidget>(Owner), folder](const QStringList &Paths) {
        if (!Paths.isEmpty())
            EditFileWithEditor(owner, Paths.first(), folder);
    });
}

void EditFileWithEditor(QWidget *Owner, const QString &File, const QString &Folder)
{
    QString program;
    QStringList parameters;
    // An empty result means that program and parameters have been filled in; other text is the
    // reason to show.
    if (const QString refused = foundation::GetEditorCommandForFile(File, program, parameters); !refused.isEmpty()) {
        foundation::ShowErrorMessage(Owner, refused);
        return;
    }
    // The desktop's opener tells of a type without an application only on
    // its standard error: the file opens the way Enter opens it, with the
    // same dialog when no application takes it.
    if (QFileInfo(program).fileName() == QLatin1String(foundation::DefaultEditor)) {
        foundation::ShellExecuteReport(Owner, File, QStringList(), foundation::SW_SHOWNORMAL);
        return;
    }
    // An argument vector of the names' own bytes: a file whose name is not
    // UTF-8 reaches the editor unchanged.
    if (foundation::StartProgramDetached(program, parameters, Folder) == foundation::ShellExecuteSucceeded)
        return;
    // Only chooses the message for a start that has already failed. A bare name is looked up in
    // PATH. For "/opt/ed" that exists without execute permission, findExecutable gives nothing but
    // isFile is true, so access denied is reported and not a missing file.
    if (QStandardPaths::findExecutable(program).isEmpty() && !QFileInfo(program).isFile())
        foundation::ShowErrorMessage(Owner, QMErrFileNotFound + u'\n' + program);
    else
        foundation::ShowShellExecuteError(Owner, foundation::SE_ERR_ACCESSDENIED, program);
}

} // namespace shell
