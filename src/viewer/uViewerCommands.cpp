/*
 * Builds the viewer's menus, tool bar and shortcuts and carries out their commands on whichever
 * view is showing. The actions belong to the frame and are found again by object name; the menus
 * set their states just before they open. A shortcut can fire without that, so handlers look at
 * the current host again. Saving goes through temporary files that replace the target only when
 * complete. Dialogs run an event loop in which the frame, and this object with it, may be
 * destroyed: after one, nothing of the frame may be touched until that is ruled out.
 */
#include "viewer/uViewerCommands.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/uAssocHandlers.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "platform/RawFile.h"
#include "viewer/media/uMediaPlayerFrame.h"
#include "viewer/NyViewerControls.h"
#include "viewer/QMNyViewer.h"
#include "viewer/QMViewerSearch.h"
#include "viewer/RichEditURL.h"
#include "viewer/engine/NyxClipboard.h"
#include "viewer/engine/NyxCodepages.h"
#include "viewer/engine/NyxFProc.h"
#include "viewer/engine/QMNyBinHex.h"
#include "viewer/frmGoto.h"
#include "viewer/uCodeView.h"
#include "viewer/uDocView.h"
#include "viewer/frmViewer.h"
#include "viewer/uViewerFindBar.h"
#include "viewer/uViewerInfoPane.h"
#include "viewer/uViewerStatusBar.h"
#include "viewer/uViewerOptions.h"
#include "viewer/uViewerTextOps.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace viewer {

namespace {

// The hexadecimal copy of a large selection is cut here, as the text view's
// own copy is.
constexpr qint64 SelectionReadLimit = qint64(64) << 20;
// A saved selection is copied from the file in blocks of this size.
constexpr qint64 SelectionBlockSize = qint64(1) << 20;

// The texts are looked up in the "TFrmViewer" translation context; without a translation the given
// text comes back unchanged.
QString CommandText(const char *Text)
{
    return QCoreApplication::translate("TFrmViewer", Text);
}

QString AllFilesFilter()
{
    return LangConstOr("QMDialogFiltersAllFiles", "All Files") + QLatin1String(" (*)");
}

// The chosen paths; empty when cancelled or when AParent went meanwhile.
QStringList RunFileDialog(QWidget *AParent, QFileDialog::AcceptMode AMode, const QString &AProposed,
                          const QString &AExtraFilter = {})
{
    // On the heap and watched, because the parent deletes its child dialogs: were the parent
    // destroyed while the dialog runs, a dialog on the stack would be deleted wrongly.
    const QPointer<QFileDialog> dialog = new QFileDialog(
        AParent, QString(), AProposed,
        AExtraFilter.isEmpty() ? AllFilesFilter() : AllFilesFilter() + QLatin1String(";;") + AExtraFilter);
    dialog->setAcceptMode(AMode);
    dialog->setFileMode(AMode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    // Adds to the flags already set, so the dialog's own choice of files and folders stays.
    if (foundation::ShowHiddenSystem)
        dialog->setFilter(dialog->filter() | QDir::Hidden);
    if (!AProposed.isEmpty())
        dialog->selectFile(AProposed);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return {};
    const QStringList chosen = accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    return chosen;
}

// The code view's lexer as a second save filter ("Python (*.py *.pyw)");
// none for "null".
QString CodeViewSaveFilter(const QString &ALexer, const QString &AExtensions)
{
    if (ALexer.isEmpty() || ALexer == QLatin1String(TCodeView::NullLanguage) || AExtensions.trimmed().isEmpty())
        return {};
    // Semicolons, commas and spaces separate alike, and runs of them count once: "*.py; *.pyw"
    // gives the masks "*.py *.pyw".
    QStringList masks = AExtensions.split(QRegularExpression(QStringLiteral("[;, ]+")), Qt::SkipEmptyParts);
    return ALexer + QLatin1String(" (") + masks.join(u' ') + u')';
}

// The code view's selection in the code page of its file, so the saved
// bytes are the file's own; UTF-8 gets its mark, UTF-16 is written as
// little-endian with its mark, and text the page cannot hold is written as
// UTF-8 rather than lost.
QByteArray CodeViewSelectionBytes(const TCodeView &ACodeView)
{
    const QString text = ACodeView.SelectedText();
    // The code view's numbers of the two UTF-16 pages.
    constexpr int codeViewUtf16LE = 1200;
    constexpr int codeViewUtf16BE = 1201;
    const int codepage = ACodeView.SourceCodepage();
    // Each UTF-16 unit is two bytes, so 3 units are 6 bytes. A big-endian file shares this branch,
    // so its selection is saved little-endian too. The two flags of SelectionFileBytes stand for
    // UTF-16 and UTF-8, in that order.
    if (codepage == codeViewUtf16LE || codepage == codeViewUtf16BE)
        return SelectionFileBytes(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2), true,
                                  false);
    QByteArray encoded;
    // The converter returns false when the page cannot take the text; the UTF-8 line below then
    // serves as the fallback.
    if (codepage != CodepageNumberUtf8 && TNyCodepageConverter(codepage).FromUnicode(text, encoded))
        return SelectionFileBytes(encoded, false, false);
    return SelectionFileBytes(text.toUtf8(), false, true);
}

bool IsUnicodeView(const TQMNyViewer &AEngine)
{
    // In this view a character takes two bytes, so callers keep lengths even and convert character
    // positions to byte offsets.
    return AEngine.Mode() == vmodeUnicode;
}

// The bytes of the file under the text view's selection.
QByteArray SelectedFileBytes(const TQMNyViewer &AEngine)
{
    // Selection start and length are byte positions in the file, so the bytes are read afresh
    // rather than taken from the shown text. The result is empty when the file cannot be opened or
    // positioned, and is cut at 64 MiB.
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(AEngine.FileName());
    if (!file || !file->seek(AEngine.TextSelStart()))
        return {};
    return file->read(std::min(AEngine.TextSelLength(), SelectionReadLimit));
}

void SwapUtf16Bytes(QByteArray &ABytes)
{
    // Works on whole pairs: of 5 bytes the first four are swapped in twos and the last stays where
    // it is.
    for (qsizetype i = 0; i + 1 < ABytes.size(); i += 2)
        std::swap(ABytes[i], ABytes[i + 1]);
}

// The text view's selection, all of it, copied from the file into ATarget in
// blocks: a file is no clipboard, nothing is cut. The Unicode view's text
// goes as UTF-16 little-endian with its mark. A failure is told, naming the
// file, and leaves an existing target as it was.
bool WriteTextViewSelection(const TQMNyViewer &AEngine, const QString &ATarget)
{
    const bool unicode = IsUnicodeView(AEngine);
    const bool bigEndian = unicode && AEngine.QMBinHex()->FileUnicodeFormat() == vbUnicodeFmtBE;
    qint64 left = AEngine.TextSelLength();
    // Half a character is not written: a selection of 7 bytes is saved as 6.
    if (unicode)
        left -= left % 2;
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(AEngine.FileName());
    if (!file || !file->seek(AEngine.TextSelStart())) {
        foundation::AppMessageBox(AEngine.FileName() + u'\n' + QString::fromLocal8Bit(std::strerror(errno)),
                                  foundation::MB_OK | foundation::MB_ICONERROR);
        return false;
    }
    QSaveFile target(ATarget);
    bool written = target.open(QIODevice::WriteOnly);
    // The first round runs even with nothing selected, so SelectionFileBytes gets its chance to
    // add the mark. A selection of 2.5 MiB takes three rounds: 1 MiB, 1 MiB and 0.5 MiB.
    for (bool first = true; written && (first || left > 0); first = false) {
        QByteArray block = file->read(std::min(left, SelectionBlockSize));
        // A short read means that the file shrank or failed. The return comes before commit(), so
        // the temporary file is dropped and the old target stays.
        if (block.size() < std::min(left, SelectionBlockSize)) {
            foundation::AppMessageBox(AEngine.FileName() + u'\n' + file->errorString(),
                                      foundation::MB_OK | foundation::MB_ICONERROR);
            return false;
        }
        left -= block.size();
        // No pair is split between two blocks: the block size is even and the remaining length was
        // made even above.
        if (bigEndian)
            SwapUtf16Bytes(block);
        // Only the first block may get the mark, or it would turn up again inside the text. It is
        // added after the swap, which would otherwise reverse its bytes as well.
        if (first)
            block = SelectionFileBytes(block, unicode, false);
        // Compared with the block as it is now, the mark included.
        written = target.write(block) == block.size();
    }
    if (written && target.commit())
        return true;
    foundation::AppMessageBox(ATarget + u'\n' + target.errorString(), foundation::MB_OK | foundation::MB_ICONERROR);
    return false;
}

bool WriteWholeFile(const QString &ATarget, const QByteArray &ABytes)
{
    // The target is replaced only by commit(), so an error while opening or writing leaves an
    // earlier file untouched.
    QSaveFile file(ATarget);
    if (file.open(QIODevice::WriteOnly) && file.write(ABytes) == ABytes.size() && file.commit())
        return true;
    foundation::AppMessageBox(ATarget + u'\n' + file.errorString(), foundation::MB_OK | foundation::MB_ICONERROR);
    return false;
}

} // namespace

// The order matters: the tool bar makes buttons of the two menus, so these must exist first. The
// frame must already have its own actions and its mode tool bar, since these are given keys here.
// As a child of the frame this object is destroyed with it.
TViewerCommands::TViewerCommands(TFrmViewer &AFrame)
    : QObject(&AFrame), FFrame(AFrame)
{
    CreateFileMenu();
    CreateEditMenu();
    CreateToolBar();
    AssignModeKeys();
    AddMediaKeys();
}

// Makes an action owned by the frame and registers it there as well, so its key works while no
// menu is open. AName is the handle by which Action finds it later, and an empty AKey means no
// shortcut.
QAction *TViewerCommands::AddAction(const char *AName, const QString &ACaption, const QKeySequence &AKey,
                                    void (TViewerCommands::*AHandler)())
{
    auto *action = new QAction(ACaption, &FFrame);
    action->setObjectName(QLatin1String(AName));
    action->setShortcut(AKey);
    // Keys act while the focus is inside the viewer, not in the window
    // around an embedded one.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    FFrame.addAction(action);
    connect(action, &QAction::triggered, this, AHandler);
    return action;
}

// Searches the frame's children at any depth and returns null for an unknown name. The callers
// here use the result without a test, so a name changed in AddAction must be changed in every
// lookup too.
QAction *TViewerCommands::Action(const QString &AName) const
{
    return FFrame.findChild<QAction *>(AName);
}

void TViewerCommands::CreateFileMenu()
{
    FFileMenu = new QMenu(CommandText("&File"), &FFrame);
    FFileMenu->setObjectName(QStringLiteral("SpTBXMenuFile"));
    FFileMenu->addAction(AddAction("SpTBXMenuOpen", CommandText("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O),
                                   &TViewerCommands::OpenFiles));
    FOpenWithMenu = FFileMenu->addMenu(LangConstOr("QMOpenWithMenu", "Open with"));
    FOpenWithMenu->setObjectName(QStringLiteral("SpTBXMenuOpenWith"));
    // The entries depend on the current file, so the submenu is filled each time it is about to
    // open.
    connect(FOpenWithMenu, &QMenu::aboutToShow, this, &TViewerCommands::FillOpenWithMenu);
    // The action is the frame's own; here it only gets its name, key and handler. It is not made
    // by AddAction, so it needs the same shortcut context and registration by hand.
    QAction *saveAs = FFrame.SaveAsAction();
    saveAs->setObjectName(QStringLiteral("SpTBXMenuSaveAs"));
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    saveAs->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    FFrame.addAction(saveAs);
    connect(saveAs, &QAction::triggered, this, &TViewerCommands::SaveAs);
    FFileMenu->addAction(saveAs);
    // Shares its handler with the edit menu's SpTBXpopSaveSelection. UpdateFileMenuState switches
    // this one by name, while the other follows the state of the whole edit menu.
    FFileMenu->addAction(AddAction("SpTBXMenuSaveSelectionAs", CommandText("Save selection to &file..."), {},
                                   &TViewerCommands::SaveSelection));
    FFileMenu->addAction(
        AddAction("SpTBXMenuExportHTML", CommandText("E&xport to HTML..."), {}, &TViewerCommands::ExportHtml));
    FFileMenu->addSeparator();
    FFileMenu->addAction(AddAction("SpTBXMenuClose", CommandText("&Close window"), QKeySequence(Qt::ALT | Qt::Key_F4),
                                   &TViewerCommands::CloseWindow));
    FFileMenu->addAction(FFrame.DetachAction());
    connect(FFileMenu, &QMenu::aboutToShow, this, &TViewerCommands::UpdateFileMenuState);
}

void TViewerCommands::CreateEditMenu()
{
    FEditMenu = new QMenu(CommandText("&Edit"), &FFrame);
    FEditMenu->setObjectName(QStringLiteral("SpTBXMenuEdit"));
    FEditMenu->addAction(
        AddAction("SpTBXPopSelectLine", CommandText("Select &line"), {}, &TViewerCommands::SelectLine));
    FEditMenu->addAction(AddAction("SpTBXpopSelectAll", CommandText("Select &all"), QKeySequence(Qt::CTRL | Qt::Key_A),
                                   &TViewerCommands::SelectAll));
    FEditMenu->addAction(AddAction("SpTBXpopSaveSelection", CommandText("Save &selection to file..."), {},
                                   &TViewerCommands::SaveSelection));
    FEditMenu->addSeparator();
    FEditMenu->addAction(
        AddAction("SpTBXpopCopy", CommandText("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), &TViewerCommands::Copy));
    FEditMenu->addAction(AddAction("SpTBXpopCopyHexVal", CommandText("Copy &hexa values"), {},
                                   &TViewerCommands::CopyHexValues));
    FEditMenu->addAction(AddAction("SpTBXpopCopyHexaView", CommandText("Copy hexa &view"), {},
                                   &TViewerCommands::CopyHexaView));
    FEditMenu->addSeparator();
    FEditMenu->addAction(
        AddAction("SpTBXpopFind", CommandText("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F), &TViewerCommands::Find));
    FEditMenu->addAction(
        AddAction("SpTBXpopFindNext", CommandText("Find &Next"), QKeySequence(Qt::Key_F3), &TViewerCommands::FindNext));
    FEditMenu->addAction(AddAction("SpTBXpopFindPrev", CommandText("Find &previous"),
                                   QKeySequence(Qt::SHIFT | Qt::Key_F3), &TViewerCommands::FindPrev));
    FEditMenu->addAction(
        AddAction("SpTBXpopGoto", CommandText("&Go to"), QKeySequence(Qt::CTRL | Qt::Key_G), &TViewerCommands::Goto));
    FEditMenu->addSeparator();
    // The "%s" here and in the next item is a placeholder that UpdateTextMenu replaces by the
    // current lexer or code page.
    FEditMenu->addAction(
        AddAction("SpTBXpopLexers", CommandText("Le&xers: %s"), {}, &TViewerCommands::ShowLexersMenu));
    FEditMenu->addAction(
        AddAction("SpTBXpopCodepage", CommandText("C&ode page: %s"), {}, &TViewerCommands::ShowCodepageMenu));
    connect(FEditMenu, &QMenu::aboutToShow, this, &TViewerCommands::UpdateTextMenu);
}

void TViewerCommands::CreateToolBar()
{
    FToolBar = new QToolBar(&FFrame);
    FToolBar->setObjectName(QStringLiteral("SpTBXToolbar1"));
    for (QMenu *menu : {FFileMenu, FEditMenu}) {
        auto *button = new QToolButton(FToolBar);
        button->setText(menu->title());
        button->setMenu(menu);
        // A single click opens the menu; the button has no action of its own.
        button->setPopupMode(QToolButton::InstantPopup);
        button->setObjectName(menu->objectName() + QLatin1String("Button"));
        FToolBar->addWidget(button);
    }
    // For a checkable action the click changes the check mark before triggered is sent, so the
    // toggle handlers read the new state from the action.
    QAction *info = AddAction("TBXItShowInfo", CommandText("Show/hide info"), {}, &TViewerCommands::ToggleInfoPane);
    info->setCheckable(true);
    QAction *playlist =
        AddAction("TBXItShowPlaylist", CommandText("Show/hide playlist"), {}, &TViewerCommands::TogglePlaylistPane);
    playlist->setCheckable(true);
    FToolBar->addAction(info);
    FToolBar->addAction(playlist);
    FToolBar->addSeparator();
    QAction *nonVisible = AddAction("TBXItNonVisibleChar", QStringLiteral("¶"), QKeySequence(Qt::ALT | Qt::Key_V),
                                    &TViewerCommands::ToggleNonVisible);
    nonVisible->setCheckable(true);
    QAction *wrap = AddAction("TBXItWordWrap", CommandText("Word wrap"), QKeySequence(Qt::ALT | Qt::Key_W),
                              &TViewerCommands::ToggleWordWrap);
    wrap->setCheckable(true);
    FToolBar->addAction(nonVisible);
    FToolBar->addAction(wrap);
    FToolBar->addSeparator();
    // Both actions come from the frame. Registering them with it makes their keys work wherever
    // the focus is inside the viewer, not just on the tool bar.
    for (QAction *step : {FFrame.PrevAction(), FFrame.NextAction()}) {
        step->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        FFrame.addAction(step);
        FToolBar->addAction(step);
    }
    FFrame.PrevAction()->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
    FFrame.NextAction()->setShortcut(QKeySequence(Qt::ALT | Qt::Key_N));
    // Ctrl+O stays with "Open...": one key, one item.
    FToolBar->addAction(AddAction("TBXItOptions", CommandText("Preferences"), {}, &TViewerCommands::ShowPreferences));
    FToolBar->addAction(
        AddAction("TBXItPrint", CommandText("Print"), QKeySequence(Qt::CTRL | Qt::Key_P), &TViewerCommands::Print));
    // The empty widget takes up the free width and so pushes the detach and close buttons to the
    // far end.
    auto *spacer = new QWidget(FToolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FToolBar->addWidget(spacer);
    FToolBar->addAction(FFrame.DetachAction());
    FToolBar->addAction(FFrame.CloseAction());
}

// Gives each button of the frame's mode tool bar its key, matched by the mode number kept in the
// action's data. A mode without a button is passed over.
void TViewerCommands::AssignModeKeys()
{
    const std::pair<TQMViewerMode, QKeySequence> keys[] = {
        {vQMmodeText, QKeySequence(Qt::ALT | Qt::Key_T)},   {vQMmodeBinary, QKeySequence(Qt::ALT | Qt::Key_B)},
        {vQMmodeHex, QKeySequence(Qt::ALT | Qt::Key_H)},    {vQMmodeUnicode, QKeySequence(Qt::ALT | Qt::Key_U)},
        {vQMmodeUHex, QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_U)},
        {vQMmodeRTF, QKeySequence(Qt::ALT | Qt::Key_R)},    {vQMmodeVideo, QKeySequence(Qt::ALT | Qt::Key_M)},
        {vQMmodeOLE, QKeySequence(Qt::ALT | Qt::Key_O)},    {vQMmodeWeb, QKeySequence(Qt::ALT | Qt::Key_E)},
        {vQMmodeWLX, QKeySequence(Qt::ALT | Qt::Key_A)},
    };
    for (QAction *action : FFrame.ModeToolBar()->actions()) {
        for (const auto &[mode, key] : keys) {
            // Actions without data, such as separators, must be sorted out first: an empty value
            // converts to 0 and could be taken for a mode.
            if (!action->data().isNull() && action->data().toInt() == mode) {
                action->setShortcut(key);
                action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
                FFrame.addAction(action);
            }
        }
    }
}

// Sets what the file menu and the tool bar allow for the current file and host. The checks set
// here do not start the toggle handlers, because these listen to triggered, which setChecked does
// not send.
void TViewerCommands::UpdateFileMenuState()
{
    const TViewerTextHost host = FFrame.TextHost();
    Action(QStringLiteral("SpTBXMenuSaveSelectionAs"))->setEnabled(host != thNone);
    // A deleted file kept on show has nothing left to save or export.
    const bool kept = FFrame.KeepingDeletedFile();
    Action(QStringLiteral("SpTBXMenuExportHTML"))->setEnabled(host == thCodeView && !kept);
    FFrame.SaveAsAction()->setEnabled(!FFrame.FilePlaying().isEmpty() && !kept);
    Action(QStringLiteral("TBXItShowInfo"))->setChecked(FFrame.Settings().ViMMShowMetadataPane);
    // Disables the edit menu as a whole when no text is shown; its single items are set in
    // UpdateTextMenu when it opens.
    FEditMenu->setEnabled(host != thNone);
    for (const char *name : {"TBXItNonVisibleChar", "TBXItWordWrap"})
        Action(QLatin1String(name))->setEnabled(host != thNone);
    Action(QStringLiteral("TBXItWordWrap"))->setChecked(FFrame.Settings().ViTextWrap);
    Action(QStringLiteral("TBXItNonVisibleChar"))->setChecked(FFrame.Settings().ViTextPrintNonVisible);
    FOpenWithMenu->setEnabled(!FFrame.FilePlaying().isEmpty());
    const QWidget *host2 = FFrame.CurrentHost();
    // Follows the choices made in Print. The extra test of host2 is needed because DocHost and
    // CurrentHost may both be null: they would compare equal, and IsLoaded would be called on
    // nothing.
    Action(QStringLiteral("TBXItPrint"))
        ->setEnabled(host == thCodeView || (host2 == FFrame.DocHost() && host2 && FFrame.DocHost()->IsLoaded())
                     || (host2 == FFrame.Engine() && FFrame.Engine()->CanPrint()));
}

void TViewerCommands::UpdateTextMenu()
{
    const TViewerTextHost host = FFrame.TextHost();
    const qint64 size = GetFileSizeByName(FFrame.FilePlaying());
    const bool unicode = host == thTextView && IsUnicodeView(*FFrame.Engine());
    // One byte is no character in the Unicode view, so at least 2 bytes are needed there and 1
    // elsewhere.
    const bool hasContent = size >= (unicode ? 2 : 1);
    qint64 selStart = 0;
    qint64 selLength = 0;
    if (host == thCodeView) {
        selStart = FFrame.CodeView()->SelectionStart();
        // The code view reports start and end, the engine start and length; both are brought to
        // start and length here.
        selLength = FFrame.CodeView()->SelectionEnd() - selStart;
    } else if (host != thNone) {
        selStart = FFrame.Engine()->TextSelStart();
        selLength = FFrame.Engine()->TextSelLength();
    }
    // Rich text is measured in characters, and Qt counts a closing paragraph mark that is not part
    // of the text, hence the 1 taken off. The Unicode view can select whole pairs only, so a file
    // of 7 bytes counts as 6.
    const qint64 wholeSize = host == thRichText ? FFrame.Engine()->NyRichEdit()->document()->characterCount() - 1
                             : unicode          ? size / 2 * 2
                                                : size;
    // Turns "Select all" off once the selection starts at 0 and covers the whole size.
    const bool allSelected = selStart == 0 && selLength >= wholeSize;
    const bool hasSelection = selLength > 0;
    const bool hexView = host == thTextView
                         && (FFrame.CurrentMode() == vQMmodeHex || FFrame.CurrentMode() == vQMmodeUHex);
    // Visibility and enabling are set apart: an item that makes no sense in this view is hidden,
    // one that only lacks content or a selection stays in sight but grey.
    const auto set = [this](const char *AName, bool AVisible, bool AEnabled) {
        QAction *action = Action(QLatin1String(AName));
        action->setVisible(AVisible);
        action->setEnabled(AEnabled);
    };
    set("SpTBXpopSelectAll", true, hasContent && !allSelected);
    set("SpTBXPopSelectLine", host != thRichText, hasContent);
    set("SpTBXpopCopy", true, hasContent && hasSelection);
    set("SpTBXpopCopyHexaView", hexView, hasContent && hasSelection);
    set("SpTBXpopCopyHexVal", hexView, hasContent && hasSelection);
    for (const char *name : {"SpTBXpopFind", "SpTBXpopFindNext", "SpTBXpopFindPrev"})
        set(name, true, hasContent);
    set("SpTBXpopGoto", hasContent, hasContent);
    set("SpTBXpopCodepage", host == thTextView && hasContent, hasContent);
    set("SpTBXpopLexers", host == thCodeView && hasContent, hasContent);
    // The caption is built from the template each time, not from the text shown last, in which the
    // placeholder is already gone.
    if (host == thCodeView)
        Action(QStringLiteral("SpTBXpopLexers"))
            ->setText(CommandText("Le&xers: %s").replace(QLatin1String("%s"), FFrame.CodeView()->CurrentLanguage()));
    if (host == thTextView)
        Action(QStringLiteral("SpTBXpopCodepage"))
            ->setText(CommandText("C&ode page: %s").replace(QLatin1String("%s"), FFrame.Engine()->TextEncodingName()));
}

void TViewerCommands::FillOpenWithMenu()
{
    // Emptied before the test of the path, so that no entries of an earlier file remain when
    // nothing is open.
    FOpenWithMenu->clear();
    const QString path = FFrame.FilePlaying();
    if (path.isEmpty())
        return;
    // Made at the first use and then kept. The callback asks for the file when it is called, not
    // when the menu was filled, and aborts when no file is open by then.
    if (!FOpenWithHelper) {
        FOpenWithHelper = new foundation::TAssocHandlerSpTBXHelper(
            [this](QStringList &FilePaths, bool &Abort) {
                FilePaths = {FFrame.FilePlaying()};
                Abort = FilePaths.first().isEmpty();
            },
            this);
        FOpenWithHelper->Owner = &FFrame;
        FOpenWithHelper->OpenWithLabel.clear();
    }
    FOpenWithHelper->MoreLabel = LangConstOr("QMDriveMoreFav", "Choose\u2026");
    FOpenWithHelper->FillSubMenuItem(FOpenWithMenu, {path}, 16, true);
}

QString TViewerCommands::AskSaveFileName(const QString &AProposed)
{
    // Only the code view offers a second filter. The result is empty when the dialog was cancelled
    // or the frame went away meanwhile, so callers must test it before they touch FFrame.
    QString lexerFilter;
    if (FFrame.TextHost() == thCodeView)
        lexerFilter = CodeViewSaveFilter(FFrame.CodeView()->CurrentLanguage(), FFrame.CodeView()->CurrentExtensions());
    const QStringList chosen = RunFileDialog(&FFrame, QFileDialog::AcceptSave, AProposed, lexerFilter);
    return chosen.isEmpty() ? QString() : chosen.first();
}

void TViewerCommands::OpenFiles()
{
    const QStringList files = RunFileDialog(&FFrame, QFileDialog::AcceptOpen, FFrame.FilePlaying());
    // An empty list may also mean that the frame was destroyed during the dialog; FFrame is used
    // only when something was chosen.
    if (!files.isEmpty())
        FFrame.OpenFileList(files, false);
}

void TViewerCommands::SaveAs()
{
    // Ctrl+S can arrive when no file is open.
    if (FFrame.FilePlaying().isEmpty())
        return;
    const QString target = AskSaveFileName(FFrame.FilePlaying());
    // The test also covers a frame destroyed during the dialog, in which case this object is gone
    // too.
    if (!target.isEmpty())
        SaveCopyTo(target);
}

bool TViewerCommands::SaveCopyTo(const QString &ATarget)
{
    const QString source = FFrame.FilePlaying();
    QString target = ATarget;
    // A name typed without an extension gets that of the source: "copy" for "photo.jpg" becomes
    // "copy.jpg". A name that has one, such as "copy.old", is left as it is.
    if (QFileInfo(target).suffix().isEmpty() && !QFileInfo(source).suffix().isEmpty())
        target += u'.' + QFileInfo(source).suffix();
    // The same file (by device and inode): nothing to copy. QFileInfo would
    // take two names it cannot find for the same file.
    struct stat from {};
    struct stat to {};
    // Both lookups must succeed. A target that does not exist yet fails the second one and goes on
    // to the copy. Links to the source lead to the same inode and count as the same file.
    if (platform::StatPath(source, from) && platform::StatPath(target, to) && from.st_dev == to.st_dev
        && from.st_ino == to.st_ino)
        return true;
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(source);
    if (!file) {
        foundation::AppMessageBox(source + u'\n' + QString::fromLocal8Bit(std::strerror(errno)),
                                  foundation::MB_OK | foundation::MB_ICONERROR);
        return false;
    }
    // Written beside the target and renamed: a failed copy leaves the old
    // target as it was.
    QSaveFile copy(target);
    if (copy.open(QIODevice::WriteOnly)) {
        // Copies in blocks of 1 MiB, so the memory needed does not grow with the file. An empty
        // block before the end is a read error; without the break the loop would never finish. An
        // empty source skips the loop and gives an empty copy.
        while (!file->atEnd()) {
            const QByteArray block = file->read(1 << 20);
            if (block.isEmpty() || copy.write(block) != block.size())
                break;
        }
        // Only a source read to its end may be committed. If the write of the last block failed,
        // the source is at its end as well, but QSaveFile remembers the error and commit() returns
        // false.
        if (file->atEnd() && copy.commit())
            return true;
    }
    copy.cancelWriting();
    foundation::AppMessageBox(target + u'\n' + copy.errorString(), foundation::MB_OK | foundation::MB_ICONERROR);
    return false;
}

void TViewerCommands::SaveSelection()
{
    const QString target = AskSaveFileName(FFrame.FilePlaying());
    // Empty when cancelled or when the frame went away; SaveSelectionTo would read the frame
    // again.
    if (!target.isEmpty())
        SaveSelectionTo(target);
}

bool TViewerCommands::SaveSelectionTo(const QString &ATarget)
{
    QByteArray bytes;
    // The text view's selection is copied straight from the file in blocks and reports its own
    // errors. The code view and rich text are turned into bytes in memory first and then written
    // in one go below.
    switch (FFrame.TextHost()) {
    case thCodeView:
        bytes = CodeViewSelectionBytes(*FFrame.CodeView());
        break;
    case thTextView:
        return WriteTextViewSelection(*FFrame.Engine(), ATarget);
    case thRichText:
        bytes = SelectionFileBytes(FFrame.Engine()->NyRichEdit()->textCursor().selectedText().toUtf8(), false, true);
        break;
    case thNone:
        foundation::AppMessageBox(LangConstOr("QMViewErrUnsupportedFormat", "Unsupported format"),
                                  foundation::MB_OK | foundation::MB_ICONERROR);
        return false;
    }
    return WriteWholeFile(ATarget, bytes);
}

void TViewerCommands::CloseWindow()
{
    // The frame is not closed here; whoever is connected to the signal decides what happens.
    Q_EMIT FFrame.OnCloseQuery();
}

void TViewerCommands::ShowPreferences()
{
    // The callback holds a guarded pointer instead of this object, because the frame may be gone
    // by the time it is called.
    const QPointer<TFrmViewer> frame(&FFrame);
    const bool shown = ShowViewerOptionsDialog(&FFrame, [frame] {
        if (!frame)
            return;
        // The shared setting is a plain number, so it is tested against the known range before the
        // cast; anything outside becomes vQMOpenWithAuto.
        const int mode = foundation::OpenWithMode;
        frame->Settings().ViOpenWithMode =
            mode >= vQMOpenWithAuto && mode <= vQMOpenWithCompact ? TQMOpenWithMode(mode) : vQMOpenWithAuto;
        frame->OpenWithModeIni = frame->Settings().ViOpenWithMode;
        // Called once the new mode is stored, so that it and ArrangeOpenWith work with the new
        // value.
        frame->UpdateViewerSettings();
        frame->ArrangeOpenWith();
        // Asks whether the pane is switched on within the frame, which holds even while the frame
        // itself is hidden. A pane that is switched off is not filled.
        if (frame->InfoPane()->isVisibleTo(frame))
            frame->InfoPane()->FillMetadata(true);
    });
    if (!shown)
        QApplication::beep();
}

void TViewerCommands::ToggleInfoPane()
{
    // The check mark has already changed when this runs, so it gives the state that is wanted.
    FFrame.SetInfoPaneVisible(Action(QStringLiteral("TBXItShowInfo"))->isChecked());
}

void TViewerCommands::TogglePlaylistPane()
{
    FFrame.SetPlaylistPaneVisible(Action(QStringLiteral("TBXItShowPlaylist"))->isChecked());
}

void TViewerCommands::SelectLine()
{
    // Rich text has no branch here, and UpdateTextMenu hides the item for it.
    if (FFrame.TextHost() == thCodeView) {
        FFrame.CodeView()->SelectLine();
    } else if (FFrame.TextHost() == thTextView) {
        FFrame.Engine()->QMBinHex()->SelectLine();
    }
    FFrame.RefreshUi();
}

void TViewerCommands::SelectAll()
{
    // The code view is asked first, as it is a host of its own. The engine is reached through
    // CurrentHost, which takes in the rich text as well as the plain text and hex views.
    if (FFrame.TextHost() == thCodeView)
        FFrame.CodeView()->SelectAll();
    else if (FFrame.CurrentHost() == FFrame.Engine())
        FFrame.Engine()->SelectAll();
    FFrame.RefreshUi();
}

void TViewerCommands::Copy()
{
    if (FFrame.TextHost() == thCodeView)
        FFrame.CodeView()->Copy();
    else if (FFrame.CurrentHost() == FFrame.Engine())
        FFrame.Engine()->CopyToClipboard(false);
}

void TViewerCommands::CopyHexValues()
{
    // In the code view this is the ordinary copy; the flag that asks for hexadecimal values exists
    // only in the engine's call.
    if (FFrame.TextHost() == thCodeView)
        FFrame.CodeView()->Copy();
    else if (FFrame.CurrentHost() == FFrame.Engine())
        FFrame.Engine()->CopyToClipboard(true);
}

void TViewerCommands::CopyHexaView()
{
    if (FFrame.TextHost() != thTextView)
        return;
    TQMNyViewer &engine = *FFrame.Engine();
    // Without a selection the clipboard keeps what it had.
    if (engine.TextSelLength() <= 0)
        return;
    // The Unicode view supplies its selected text, the other views the file's own bytes, at most
    // 64 MiB of them. Both get the selection's start, so the copy can be matched to positions in
    // the file.
    if (IsUnicodeView(engine))
        CopyTextToClipboard(UHexViewText(engine.QMBinHex()->SelTextW(), engine.TextSelStart()));
    else
        CopyAnsiToClipboard(HexaViewText(SelectedFileBytes(engine), engine.TextSelStart()),
                            engine.QMBinHex()->TextEncoding());
}

void TViewerCommands::Find()
{
    // The beep tells the user that the bar could not be opened for the present view.
    if (!FFrame.FindBar()->OpenBar(false))
        QApplication::beep();
}

void TViewerCommands::FindNext()
{
    FFrame.FindBar()->FindNext();
}

void TViewerCommands::FindPrev()
{
    FFrame.FindBar()->FindPrev();
}

void TViewerCommands::Goto()
{
    const TViewerTextHost host = FFrame.TextHost();
    // Only the code view and the engine can move to a position, the same two that GotoPosition
    // serves.
    if (host != thCodeView && FFrame.CurrentHost() != FFrame.Engine()) {
        QApplication::beep();
        return;
    }
    GotoParams params;
    // A stored mode above gmHexOffset, the highest one accepted here, falls back to going by line.
    params.Mode = quint8(FFrame.Settings().ViGotoMode > gmHexOffset ? gmLine : FFrame.Settings().ViGotoMode);
    // This object dies with its frame, so if the pointer is null after the dialog FFrame is no
    // longer valid either.
    const QPointer<TViewerCommands> alive(this);
    const int answer = ShowGotoDialog(&FFrame, params);
    if (!alive)
        return;
    // The chosen mode is remembered even when the dialog was cancelled; only the move itself needs
    // the acceptance.
    FFrame.Settings().ViGotoMode = params.Mode;
    if (answer == QDialog::Accepted)
        GotoPosition(params.Mode, params.Value);
}

// Moves the caret of the showing view, with lines and offsets counted from 1 in AValue. The
// hexadecimal offset mode shares the last branch with the decimal one, as AValue is already a
// number. False means that no view could take the position.
bool TViewerCommands::GotoPosition(int AMode, qint64 AValue)
{
    if (FFrame.TextHost() == thCodeView) {
        TCodeView &code = *FFrame.CodeView();
        if (AMode == gmLine)
            code.SetPosLine(AValue - 1);
        else if (AMode == gmPercent)
            code.SetPosPercent(int(AValue));
        else
            code.SetPosOffset(AValue - 1);
    } else if (FFrame.CurrentHost() == FFrame.Engine()) {
        // Takes lines counted from 1, so nothing is subtracted. For the third character of a
        // Unicode view the offset is 3 * 2 - 1 = 5, which is byte 4 counted from 0.
        TQMNyViewer &engine = *FFrame.Engine();
        if (AMode == gmLine)
            engine.SetPosLine(int(AValue));
        else if (AMode == gmPercent)
            engine.SetPosPercent(int(AValue));
        else
            // The caret view's offsets are 1-based like the status bar's:
            // offset v is byte v - 1, character v starts at byte 2v - 2.
            engine.SetPosOffset(IsUnicodeView(engine) ? AValue * 2 - 1 : AValue);
    } else {
        return false;
    }
    FFrame.RefreshUi();
    return true;
}

void TViewerCommands::ShowCodepageMenu()
{
    // popup() returns at once, unlike exec(), so no nested event loop runs here. The menu opens at
    // the mouse pointer even when the command came from the keyboard.
    if (FFrame.TextHost() == thTextView)
        FFrame.Engine()->QMBinHex()->PreparedEncodingsMenu()->popup(QCursor::pos());
}

void TViewerCommands::ShowLexersMenu()
{
    // The menu belongs to the status bar, so both places offer the same list of lexers.
    if (FFrame.TextHost() == thCodeView)
        FFrame.StatusBar()->LexersMenu()->popup(QCursor::pos());
}

void TViewerCommands::ExportHtml()
{
    if (FFrame.TextHost() != thCodeView)
        return;
    // The order of the two filters matters: the second one, for HTML, is selected by its index
    // below.
    const QPointer<QFileDialog> dialog = new QFileDialog(
        &FFrame, QString(), FFrame.FilePlaying() + QLatin1String(".html"),
        AllFilesFilter() + QLatin1String(";;") + LangConstOr("QMDialogFiltersHTMLFiles", "HTML Files")
            + QLatin1String(" (*.html)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectNameFilter(dialog->nameFilters().value(1));
    dialog->selectFile(FFrame.FilePlaying() + QLatin1String(".html"));
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The frame deletes the dialog as its child, so a null pointer means that FFrame must not be
    // used any more.
    if (!dialog)
        return;
    const QStringList chosen = accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    // The view is tested again because the dialog ran an event loop, in which another file may
    // have been opened.
    if (!chosen.isEmpty() && FFrame.TextHost() == thCodeView)
        ExportHtmlTo(chosen.first());
}

bool TViewerCommands::ExportHtmlTo(const QString &ATarget)
{
    // Tested here too, since the method can be called without the dialog. The page is given the
    // bare file name, without its folder.
    if (FFrame.TextHost() != thCodeView)
        return false;
    return WriteWholeFile(ATarget, FFrame.CodeView()->ColouredHtml(QFileInfo(FFrame.FilePlaying()).fileName()));
}

media::TMediaPlayerFrame *TViewerCommands::Player() const
{
    // A player that exists but is not the current host counts as none, so the media keys do not
    // act on one that is out of sight.
    media::TMediaPlayerFrame *player = FFrame.MediaPlayer();
    return player && FFrame.CurrentHost() == player ? player : nullptr;
}

void TViewerCommands::AddMediaKeys()
{
    // The application commands of the keys, as the window system numbers
    // them.
    const std::pair<Qt::Key, int> keys[] = {
        {Qt::Key_Back, 1},        {Qt::Key_Forward, 2},   {Qt::Key_MediaNext, 11},
        {Qt::Key_MediaPrevious, 12}, {Qt::Key_MediaStop, 13}, {Qt::Key_MediaTogglePlayPause, 14},
        {Qt::Key_MediaPlay, 46},  {Qt::Key_MediaPause, 47},
    };
    for (const auto &[key, command] : keys) {
        auto *action = new QAction(&FFrame);
        action->setShortcut(QKeySequence(key));
        // Unlike the other keys, which need the focus inside the viewer, these act from anywhere
        // in the window.
        action->setShortcutContext(Qt::WindowShortcut);
        FFrame.addAction(action);
        // The number is copied into a variable of its own because a structured binding cannot be
        // captured directly before C++20.
        connect(action, &QAction::triggered, this, [this, appCommand = command] { HandleAppCommand(appCommand); });
    }
}

// Returns whether the command was taken. Stepping to the previous or next file works in every
// view; stop, play and pause need the player on show and otherwise return false.
bool TViewerCommands::HandleAppCommand(int ACommand)
{
    switch (ACommand) {
    case 1:
    case 12:
        FFrame.Prev();
        return true;
    case 2:
    case 11:
        FFrame.Next();
        return true;
    case 13:
    case 14:
    case 46:
    case 47:
        break;
    default:
        return false;
    }
    media::TMediaPlayerFrame *player = Player();
    if (!player)
        return false;
    // Command 14 is the toggle: it plays when stopped or paused and pauses when playing. In any
    // other state it does nothing but still counts as taken. Commands 46 and 47 play and pause
    // whatever the state.
    const media::TMMState state = player->PlaybackState();
    if (ACommand == 13)
        player->Stop(true);
    else if (ACommand == 46 || (ACommand == 14 && (state == media::TMMState::mmsStopped || state == media::TMMState::mmsPaused)))
        player->Play();
    else if (ACommand == 47 || (ACommand == 14 && state == media::TMMState::mmsPlaying))
        player->Pause();
    return true;
}

void TViewerCommands::Print()
{
    QWidget *host = FFrame.CurrentHost();
    // The test for null comes first, since a missing host would equal a missing engine.
    if (host && host == FFrame.Engine()) {
        FFrame.Engine()->PrintDialog();
        return;
    }
    if (host && host == FFrame.DocHost()) {
        // The printer is handed over to the document view, because the printing goes on after this
        // method has returned.
        auto printer = std::make_unique<QPrinter>();
        // The document prints on a worker and answers through Printed.
        if (AskPrinter(*printer))
            FFrame.DocHost()->Print(std::move(printer));
        return;
    }
    bool printed = false;
    if (FFrame.TextHost() == thCodeView) {
        // The printer comes from the code view itself and lives only in this block, as Print
        // returns its result directly.
        const std::unique_ptr<QPrinter> printer = FFrame.CodeView()->NewPrinter();
        // Also false when the frame went away during the dialog, so the return must come before
        // FFrame is used again.
        if (!AskPrinter(*printer))
            return;
        printed = FFrame.CodeView()->Print(*printer);
    } else {
        QApplication::beep();
        return;
    }
    Printed(printed);
}

void TViewerCommands::Printed(bool APrinted)
{
    // Success is silent; only a failed print is told.
    if (!APrinted)
        foundation::AppMessageBox(CommandText("Nothing could be printed."),
                                  foundation::MB_OK | foundation::MB_ICONERROR);
}

bool TViewerCommands::AskPrinter(QPrinter &APrinter)
{
    // On the heap: the window may go while the dialog runs.
    const QPointer<QPrintDialog> dialog = new QPrintDialog(&APrinter, &FFrame);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The dialog is the frame's child, so a null pointer means that the frame is gone. That counts
    // as a refusal, and callers must then leave without touching FFrame.
    if (!dialog)
        return false;
    dialog->deleteLater();
    return accepted;
}

void TViewerCommands::ToggleWordWrap()
{
    // The setting is stored first, as UpdateViewerSettings is what brings it to the views.
    // UpdateFileMenuState sets the check mark from the same field, so the two stay in step.
    FFrame.Settings().ViTextWrap = Action(QStringLiteral("TBXItWordWrap"))->isChecked();
    FFrame.UpdateViewerSettings();
}

void TViewerCommands::ToggleNonVisible()
{
    // Works as ToggleWordWrap does: the new check mark goes into the settings, then the views are
    // brought up to date.
    FFrame.Settings().ViTextPrintNonVisible = Action(QStringLiteral("TBXItNonVisibleChar"))->isChecked();
    FFrame.UpdateViewerSettings();
}

} // namespace viewer
