/*
 * Edits the launcher bar through a working copy of its entries, FCopy, with FCurrent as the
 * selected index or -1. Showing the dialog clones the entries, selecting one fills the editors,
 * and leaving an edited one validates and stores it back into the copy. Apply hands clones to the
 * bar and saves them, then reloads the copy. Closing passes through done(), which asks about
 * unsaved changes unless the Cancel button was used. Preview buttons stand in the same order as
 * FCopy, so the bar is rebuilt whenever the copy changes.
 */
#include "shell/frmAppBarParams.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uSettings.h"
#include "shell/frmMainGui.h"
#include "shell/uAppBarView.h"
#include "foundation/uLanguageManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>

namespace shell {

QString frmAppBarNoPathItem = foundation::LangConst("frmAppBarNoPathItem");
QString frmAppBarNoPathIcon = foundation::LangConst("frmAppBarNoPathIcon");
QString frmAppBarErrorIcon = foundation::LangConst("frmAppBarErrorIcon");
QString frmAppBarSeparator = foundation::LangConst("frmAppBarSeparator");
QString QMConfirmApplyChanges = foundation::LangConst("QMConfirmApplyChanges");
QString frmAppBarWindowModeNote = foundation::LangConst("frmAppBarWindowModeNote");

namespace {

// Serves both as the dialog's object name and as the form key for the language lookup.
const QLatin1String FormName("formAppBarParams");
// The position in this array is the value stored in ShowCmd, from 0 to 4, because the combo box
// index is written there directly. Reordering the names would change the meaning of saved entries.
const char *const WindowModes[] = {"frmAppBarWinModeHidden", "frmAppBarWinModeNormal", "frmAppBarWinModeMinimized",
                                   "frmAppBarWinModeMaximized", "frmAppBarWinModeNotActive"};

// The dialog's captions ("Caption") and hints ("Hint"), by control.
struct TControlText {
    // The object name given in CreateControls. ApplyTexts finds the widget by it and uses the
    // result of a "Hint" row unchecked, so such a name must exist there.
    const char *Name;
    // Also the last part of the language key, as in "lblPath.Caption".
    const char *Property;
    const char *Default;
};
const TControlText ControlTexts[] = {
    {"TBXBtnMoveLeft", "Hint", "Select previous application shortcut"},
    {"TBXBtnRemoveApp", "Hint", "Remove selected application shortcut"},
    {"TBXBtnMoveRight", "Hint", "Select next application shortcut"},
    {"TBXBtnAddApp", "Hint", "Add a new Application shortcut"},
    {"PathListButton", "Hint", "The launcher bar's items"},
    {"PathBrowseButton", "Hint", "Select a file"},
    {"StartDirBrowseButton", "Hint", "Select a folder"},
    {"IconBrowseButton", "Hint", "Select a file"},
    {"lblPath", "Caption", "Application &Path"},
    {"lblParams", "Caption", "Para&meters"},
    {"lblStartDir", "Caption", "&Start Folder"},
    {"lblWindowMode", "Caption", "&Window Mode"},
    {"lblIconPath", "Caption", "Ico&n Path (file or icon name)"},
    {"lblIcon", "Caption", "&Icon"},
    {"lblInfoTip", "Caption", "Info&tip"},
    {"SpTBXChkRunAs", "Caption", "&Run As"},
    {"TBXBtnApply", "Caption", "&Apply"},
    {"TBXBtnOk", "Caption", "&OK"},
    {"TBXBtnCancel", "Caption", "&Cancel"},
};

QString FormText(const char *Key, const char *Default)
{
    return foundation::LanguageManager().FormText(FormName, QLatin1String(Key), QString::fromUtf8(Default));
}

// The buddy gives the "&" letter in the caption its use: the shortcut moves the focus to that
// editor. The caption itself comes later, from ApplyTexts.
QLabel *NewLabel(QWidget *Parent, const char *Name, QWidget *Buddy)
{
    auto *label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    label->setBuddy(Buddy);
    return label;
}

// A file chosen in a file dialog that lists hidden files as the panels do;
// empty when cancelled.
QString PickFile(QWidget *Parent, const QString &Start, const QStringList &Filters)
{
    // exec() runs a nested event loop in which the parent, and this dialog with it, may be
    // destroyed. The guarded pointer then reads null, the result is empty and the delete below
    // does nothing.
    const QPointer<QFileDialog> dialog = new QFileDialog(Parent, foundation::LangConst("QMDialogOpenSelectFile"), Start);
    dialog->setObjectName(QStringLiteral("AppBarFileDialog"));
    // Qt's own dialog honours the Hidden filter set below, while a native one may ignore it.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(Filters);
    if (foundation::ShowHiddenSystem)
        dialog->setFilter(dialog->filter() | QDir::Hidden);
    const bool chosen = dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty();
    const QString file = chosen ? dialog->selectedFiles().first() : QString();
    delete dialog.data();
    return file;
}

QToolButton *NewToolButton(QWidget *Parent, const char *Name, const QString &Text, const QString &Tip)
{
    auto *button = new QToolButton(Parent);
    button->setObjectName(QLatin1String(Name));
    button->setText(Text);
    button->setToolTip(Tip);
    return button;
}

// The layout moves the edit and its buttons under the row widget. They remain descendants of the
// dialog, so the recursive findChild in ApplyTexts still finds them.
QWidget *EditWithButtons(QWidget *Parent, QLineEdit *Edit, std::initializer_list<QToolButton *> Buttons)
{
    auto *row = new QWidget(Parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Edit, 1);
    for (QToolButton *button : Buttons)
        layout->addWidget(button);
    return row;
}

// Entries keep line breaks as "\r\n" while the memo uses "\n": "a\nb" comes back as "a\r\nb".
// ShowEntryInEditors does the reverse, so an untouched hint compares equal in EntryWasEdited.
QString MemoText(const QPlainTextEdit *Memo)
{
    return Memo->toPlainText().trimmed().replace(u'\n', QLatin1String("\r\n"));
}

QString Expanded(const QString &Text)
{
    return foundation::ExpandEnvironmentPath(Text.trimmed());
}

} // namespace

// The view is held by reference and must outlive the dialog. The texts come after the controls
// because they are assigned by object name. Entries are not loaded here but in showEvent.
TfrmAppBarParams::TfrmAppBarParams(TAppBarView &View, QWidget *Parent)
    : QDialog(Parent)
    , FView(View)
{
    setObjectName(FormName);
    CreateControls();
    ApplyTexts();
    resize(720, 520);
}

// Called at construction and again at each show, so a language changed in between is picked up. It
// may run repeatedly because it replaces texts and adds no items.
void TfrmAppBarParams::ApplyTexts()
{
    setWindowTitle(FormText("Caption", "Applications parameters"));
    for (const TControlText &control : ControlTexts) {
        QWidget *widget = findChild<QWidget *>(QLatin1String(control.Name));
        const QString text =
            FormText(QByteArray(QByteArray(control.Name) + '.' + control.Property).constData(), control.Default);
        if (qstrcmp(control.Property, "Hint") == 0)
            widget->setToolTip(text);
        else if (auto *label = qobject_cast<QLabel *>(widget))
            label->setText(text);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            button->setText(text);
    }
    // Sets the texts of existing items instead of refilling the list, which keeps the chosen
    // index.
    for (int mode = 0; mode < FWindowMode->count(); ++mode)
        FWindowMode->setItemText(mode, foundation::LangConst(WindowModes[mode]));
    FWindowMode->setToolTip(frmAppBarWindowModeNote);
    findChild<QLabel *>(QStringLiteral("lblWindowModeNote"))->setText(frmAppBarWindowModeNote);
}

// Widgets are made without captions, which ApplyTexts supplies. The connections come last, so
// filling the controls here does not set off the slots.
void TfrmAppBarParams::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *previewRow = new QHBoxLayout;
    FMoveLeft = NewToolButton(this, "TBXBtnMoveLeft", QStringLiteral("\u25C0"), {});
    FPreview = new QToolBar(this);
    FPreview->setObjectName(QStringLiteral("SpTBXAppToolbar"));
    FPreview->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const int small = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    // Twice the style's small icon size, for example 16 gives 32.
    FPreview->setIconSize(QSize(2 * small, 2 * small));
    FPreviewGroup = new QActionGroup(this);
    // Checking one button unchecks the previous one, so a click has already moved the mark when
    // SelectEntry runs. SelectEntry has to move it back when it refuses the change.
    FPreviewGroup->setExclusive(true);
    FRemove = NewToolButton(this, "TBXBtnRemoveApp", QStringLiteral("\u2716"), {});
    FMoveRight = NewToolButton(this, "TBXBtnMoveRight", QStringLiteral("\u25B6"), {});
    FAdd = NewToolButton(this, "TBXBtnAddApp", QStringLiteral("+"), {});
    previewRow->addWidget(FMoveLeft);
    previewRow->addWidget(FPreview, 1);
    for (QToolButton *button : {FRemove, FMoveRight, FAdd})
        previewRow->addWidget(button);
    layout->addLayout(previewRow);

    FBigIcons = new QCheckBox(this);
    FBigIcons->setObjectName(QStringLiteral("chkAppBarBigIcons"));
    layout->addWidget(FBigIcons);

    auto *form = new QFormLayout;
    FPath = new QLineEdit(this);
    FPath->setObjectName(QStringLiteral("SpTBXBEdPath"));
    FPathList = NewToolButton(this, "PathListButton", QStringLiteral("\u25BE"), {});
    FPathMenu = new QMenu(FPathList);
    FPathList->setMenu(FPathMenu);
    FPathList->setPopupMode(QToolButton::InstantPopup);
    FPathBrowse = NewToolButton(this, "PathBrowseButton", QStringLiteral("..."), {});
    form->addRow(NewLabel(this, "lblPath", FPath), EditWithButtons(this, FPath, {FPathList, FPathBrowse}));
    FParams = new QLineEdit(this);
    FParams->setObjectName(QStringLiteral("SpTBXEdParams"));
    form->addRow(NewLabel(this, "lblParams", FParams), FParams);
    FStartDir = new QLineEdit(this);
    FStartDir->setObjectName(QStringLiteral("TntEdStartDir"));
    FStartDirBrowse = NewToolButton(this, "StartDirBrowseButton", QStringLiteral("..."), {});
    form->addRow(NewLabel(this, "lblStartDir", FStartDir), EditWithButtons(this, FStartDir, {FStartDirBrowse}));
    FWindowMode = new QComboBox(this);
    FWindowMode->setObjectName(QStringLiteral("TntCbWindowMode"));
    // Blank items fix the count that ApplyTexts and the clamp in ShowEntryInEditors depend on.
    for (int mode = 0; mode < int(std::size(WindowModes)); ++mode)
        FWindowMode->addItem(QString());
    form->addRow(NewLabel(this, "lblWindowMode", FWindowMode), FWindowMode);
    auto *windowModeNote = new QLabel(this);
    windowModeNote->setObjectName(QStringLiteral("lblWindowModeNote"));
    windowModeNote->setWordWrap(true);
    windowModeNote->setEnabled(false);
    form->addRow(QString(), windowModeNote);
    FIconPath = new QLineEdit(this);
    FIconPath->setObjectName(QStringLiteral("TntEdIconPath"));
    FIconBrowse = NewToolButton(this, "IconBrowseButton", QStringLiteral("..."), {});
    form->addRow(NewLabel(this, "lblIconPath", FIconPath), EditWithButtons(this, FIconPath, {FIconBrowse}));
    FIconNumber = new QComboBox(this);
    FIconNumber->setObjectName(QStringLiteral("TntCbImgIndex"));
    form->addRow(NewLabel(this, "lblIcon", FIconNumber), FIconNumber);
    FInfoTip = new QPlainTextEdit(this);
    FInfoTip->setObjectName(QStringLiteral("TntMemoPersonalHint"));
    FInfoTip->setMaximumHeight(80);
    form->addRow(NewLabel(this, "lblInfoTip", FInfoTip), FInfoTip);
    FRunAs = new QCheckBox(this);
    FRunAs->setObjectName(QStringLiteral("SpTBXChkRunAs"));
    form->addRow(QString(), FRunAs);
    layout->addLayout(form);
    for (QLineEdit *edit : {FPath, FStartDir, FIconPath})
        foundation::SetEditAutoComplete(edit, edit == FStartDir, QStringLiteral("/"));

    auto *buttons = new QDialogButtonBox(this);
    FApply = buttons->addButton(QString(), QDialogButtonBox::ApplyRole);
    FApply->setObjectName(QStringLiteral("TBXBtnApply"));
    FOk = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    FOk->setObjectName(QStringLiteral("TBXBtnOk"));
    FCancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    FCancel->setObjectName(QStringLiteral("TBXBtnCancel"));
    layout->addWidget(buttons);

    connect(FApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    // The flag tells done() to skip both storing and the question. Escape and the window's close
    // button reach reject() without it, so they do ask.
    connect(FCancel, &QPushButton::clicked, this, [this] {
        FCancelled = true;
        reject();
    });
    connect(FMoveLeft, &QToolButton::clicked, this, [this] { MoveSelected(-1); });
    connect(FMoveRight, &QToolButton::clicked, this, [this] { MoveSelected(1); });
    connect(FRemove, &QToolButton::clicked, this, &TfrmAppBarParams::RemoveSelected);
    connect(FAdd, &QToolButton::clicked, this, &TfrmAppBarParams::AddEntry);
    connect(FPathBrowse, &QToolButton::clicked, this, &TfrmAppBarParams::BrowseTarget);
    connect(FIconBrowse, &QToolButton::clicked, this, &TfrmAppBarParams::BrowseIcon);
    connect(FStartDirBrowse, &QToolButton::clicked, this, &TfrmAppBarParams::BrowseStartDir);
    connect(FPathMenu, &QMenu::aboutToShow, this, &TfrmAppBarParams::FillPathMenu);
    // textChanged also fires for setText, so the icon list follows a path set by code, which
    // BrowseIcon relies on.
    connect(FIconPath, &QLineEdit::textChanged, this, &TfrmAppBarParams::FillIconChoices);
    // Takes effect at once on the main window's action, outside Apply and Cancel. The comparison
    // keeps the setChecked in showEvent from triggering the action, since both states already
    // agree then.
    connect(FBigIcons, &QCheckBox::toggled, this, [this](bool Checked) {
        QAction *big = FView.ToolBar()->window()->findChild<QAction *>(QStringLiteral("ActDisplayAppBarWithBigIcons"));
        if (big && big->isChecked() != Checked)
            big->trigger();
    });
    // textEdited reports typing alone, so code that uses setText must call Changed() itself. The
    // memo has no such signal, and FShowing filters out its programmatic changes.
    for (QLineEdit *edit : {FPath, FParams, FStartDir, FIconPath})
        connect(edit, &QLineEdit::textEdited, this, &TfrmAppBarParams::Changed);
    connect(FInfoTip, &QPlainTextEdit::textChanged, this, &TfrmAppBarParams::Changed);
    connect(FWindowMode, &QComboBox::activated, this, &TfrmAppBarParams::Changed);
    connect(FIconNumber, &QComboBox::activated, this, &TfrmAppBarParams::Changed);
    connect(FIconNumber, &QComboBox::currentIndexChanged, this, &TfrmAppBarParams::PreviewChosenIcon);
    connect(FRunAs, &QCheckBox::clicked, this, &TfrmAppBarParams::Changed);
}

// Each showing starts from the bar's present entries, as done() empties the working copy when the
// dialog closes.
void TfrmAppBarParams::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    ApplyTexts();
    FCancelled = false;
    FOk->setFocus();
    QAction *big = FView.ToolBar()->window()->findChild<QAction *>(QStringLiteral("ActDisplayAppBarWithBigIcons"));
    FBigIcons->setText(big ? big->text().remove(u'&') : QStringLiteral("Big icons"));
    FBigIcons->setChecked(big && big->isChecked());
    Refresh();
}

// FCurrent is reset before SelectEntry runs. Otherwise the old editor contents would be compared
// with the fresh copy and could be stored into it.
void TfrmAppBarParams::Refresh()
{
    FCopy = FView.Bar().CloneEntries();
    FCopyChanged = false;
    FCurrent = -1;
    FApply->setEnabled(false);
    FillPreviewBar();
    // The remembered index may be past the end by now: 7 with three entries becomes 2. An empty
    // list is handled apart because clamp needs a lower bound that is not above the upper one.
    const int selected = FCopy.empty() ? -1 : std::clamp(PreSelectedItem, 0, int(FCopy.size()) - 1);
    SelectEntry(selected);
}

// FShowing is set while code fills the editors, so showing an entry does not enable Apply.
void TfrmAppBarParams::Changed()
{
    if (!FShowing)
        FApply->setEnabled(true);
}

// Button i belongs to FCopy[i], and its handler captured that number. After an insert, removal or
// swap the old numbers are stale, so the whole bar is rebuilt. New buttons start unchecked, and
// the caller has to mark the selected one again.
void TfrmAppBarParams::FillPreviewBar()
{
    // The toolbar's clear() keeps the actions it made; one of them may be
    // the sender of what rebuilds it.
    const QList<QAction *> old = FPreview->actions();
    FPreview->clear();
    for (QAction *action : old)
        action->deleteLater();
    for (int i = 0; i < int(FCopy.size()); ++i) {
        const TRecAppBar &entry = FCopy[size_t(i)];
        QAction *button = entry.IsSeparator() ? FPreview->addAction(QStringLiteral("|"))
                                              : FPreview->addAction(entry.Icon, QFileInfo(entry.Path).fileName());
        button->setObjectName(QStringLiteral("PreviewButton%1").arg(i));
        button->setCheckable(true);
        button->setToolTip(entry.IsSeparator() ? u'[' + frmAppBarSeparator + u']'
                                               : TAppBar::ComposeButtonHint(entry).replace(QLatin1String("\r\n"),
                                                                                           QLatin1String("\n")));
        FPreviewGroup->addAction(button);
        connect(button, &QAction::triggered, this, [this, i] { SelectEntry(i); });
    }
}

// Rebuilt each time the menu is about to open, so it reflects the working copy and ticks the
// current entry.
void TfrmAppBarParams::FillPathMenu()
{
    FPathMenu->clear();
    for (int i = 0; i < int(FCopy.size()); ++i) {
        const TRecAppBar &entry = FCopy[size_t(i)];
        const QString firstLine = TAppBar::ComposeButtonHint(entry).section(QLatin1String("\r\n"), 0, 0);
        const QString text = entry.IsSeparator() ? u'[' + frmAppBarSeparator + u']' : firstLine;
        QAction *item = FPathMenu->addAction(entry.Icon, text);
        item->setCheckable(true);
        item->setChecked(i == FCurrent);
        connect(item, &QAction::triggered, this, [this, i] { SelectEntry(i); });
    }
}

// An edited entry is stored before the selection changes, and false means it was refused and stays
// selected. Callers that have replaced or moved entries set FCurrent to -1 first, which skips this
// storing. An Index out of range selects nothing and clears the editors.
bool TfrmAppBarParams::SelectEntry(int Index)
{
    if (FCurrent >= 0 && Index != FCurrent && EntryWasEdited() && !StoreEditedEntry(FCurrent)) {
        // The click has already checked the other button, so the mark goes back to the entry still
        // being edited.
        if (QAction *current = FPreview->actions().value(FCurrent))
            current->setChecked(true);
        return false;
    }
    // Choosing the current entry again also stores its edits, and the editors are then refilled
    // from the stored result.
    if (FCurrent >= 0 && Index == FCurrent && EntryWasEdited() && !StoreEditedEntry(FCurrent))
        return false;
    FCurrent = Index >= 0 && Index < int(FCopy.size()) ? Index : -1;
    if (FCurrent >= 0) {
        // Remembered so that the next showing opens on the same entry.
        PreSelectedItem = FCurrent;
        if (QAction *button = FPreview->actions().value(FCurrent))
            button->setChecked(true);
    }
    ShowEntryInEditors();
    return true;
}

// FShowing covers the whole fill, because several setters below emit change signals.
void TfrmAppBarParams::ShowEntryInEditors()
{
    FShowing = true;
    if (FCurrent < 0) {
        ClearEditors();
    } else {
        const TRecAppBar &entry = FCopy[size_t(FCurrent)];
        FPath->setText(entry.Path);
        FParams->setText(entry.Parameters);
        FStartDir->setText(entry.StartDir);
        FWindowMode->setCurrentIndex(std::clamp(entry.ShowCmd, 0, FWindowMode->count() - 1));
        FRunAs->setChecked(entry.RunAs);
        FIconPath->setText(entry.IconFilePath.trimmed());
        // Called even though setText may have done so: when two entries share an icon path the
        // text does not change and no signal comes, yet their icon numbers can differ.
        FillIconChoices();
        FInfoTip->setPlainText(QString(entry.PersonalHint).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    }
    EnableEditors();
    FShowing = false;
}

void TfrmAppBarParams::ClearEditors()
{
    for (QLineEdit *edit : {FPath, FParams, FStartDir, FIconPath})
        edit->clear();
    // Index 1 is the normal window mode in WindowModes.
    FWindowMode->setCurrentIndex(1);
    FIconNumber->clear();
    FInfoTip->clear();
    FRunAs->setChecked(false);
}

// A separator leaves just the path fields open. Entering a path there is how it can become an
// application entry, after which the other fields are enabled.
void TfrmAppBarParams::EnableEditors()
{
    const bool entry = FCurrent >= 0;
    const bool target = entry && !FCopy[size_t(FCurrent)].IsSeparator();
    for (QWidget *editor : std::initializer_list<QWidget *>{FPath, FPathList, FPathBrowse})
        editor->setEnabled(entry);
    for (QWidget *editor : std::initializer_list<QWidget *>{FParams, FStartDir, FStartDirBrowse, FWindowMode, FIconPath,
                                                            FIconBrowse, FIconNumber, FInfoTip, FRunAs})
        editor->setEnabled(target);
    // The first entry cannot move left nor the last right: with three entries, index 2 disables
    // the right button.
    FMoveLeft->setEnabled(entry && FCurrent > 0);
    FMoveRight->setEnabled(entry && FCurrent < int(FCopy.size()) - 1);
    FRemove->setEnabled(entry);
}

void TfrmAppBarParams::FillIconChoices()
{
    // The old value is restored at the end instead of false, because this also runs inside
    // ShowEntryInEditors, which still needs the flag set.
    const bool wasShowing = FShowing;
    FShowing = true;
    FIconNumber->clear();
    const QString source = Expanded(FIconPath->text());
    int count = 0;
    if (QDir::isAbsolutePath(source)) {
        if (QFileInfo(source).isFile()) {
            QImageReader reader(source);
            // A readable format that cannot report its number of images may give 0 or less, which
            // counts as one. An unreadable file gives no choices.
            count = reader.canRead() ? std::max(reader.imageCount(), 1) : 0;
        }
    } else if (!source.isEmpty() && QIcon::hasThemeIcon(source)) {
        count = 1;
    }
    // The item text is the number itself, since SelectedIconNumber reads it back from there.
    for (int i = 0; i < count; ++i)
        FIconNumber->addItem(IconOfSource(source, i), QString::number(i));
    const int stored = FCurrent >= 0 ? FCopy[size_t(FCurrent)].SysIconID : 0;
    // A negative number has no image in the list but must survive. With three images and -5
    // stored, the items are 0, 1, 2 and -5 with the last one selected, so the entry does not look
    // edited.
    if (count > 0 && stored < 0) {
        FIconNumber->addItem(QString::number(stored));
        FIconNumber->setCurrentIndex(FIconNumber->count() - 1);
    } else if (count > 0) {
        FIconNumber->setCurrentIndex(std::clamp(stored, 0, count - 1));
    }
    FShowing = wasShowing;
}

// Reads the text and not the index, which would be wrong for an appended negative number. Without
// choices the answer is 0.
int TfrmAppBarParams::SelectedIconNumber() const
{
    return FIconNumber->count() > 0 ? FIconNumber->currentText().toInt() : 0;
}

// Compares the editors with the working copy, ignoring spaces at the ends. The window mode is
// skipped for a separator, and the icon number when the list is empty, so a missing icon file does
// not count as an edit.
bool TfrmAppBarParams::EntryWasEdited() const
{
    if (FCurrent < 0 || FCurrent >= int(FCopy.size()))
        return false;
    const TRecAppBar &entry = FCopy[size_t(FCurrent)];
    // Paths and arguments differ by letter case on this system.
    return FPath->text().trimmed() != entry.Path.trimmed() || FParams->text().trimmed() != entry.Parameters.trimmed()
           || FStartDir->text().trimmed() != entry.StartDir.trimmed()
           || (!entry.IsSeparator() && FWindowMode->currentIndex() != entry.ShowCmd)
           || FIconPath->text().trimmed() != entry.IconFilePath.trimmed()
           || (FIconNumber->count() > 0 && SelectedIconNumber() != entry.SysIconID)
           || MemoText(FInfoTip) != entry.PersonalHint.trimmed() || FRunAs->isChecked() != entry.RunAs;
}

// Checks the path and the icon first, then builds a new entry and puts it in place of the old. On
// a refusal the copy is untouched, a message is shown and the focus goes to the faulty field if
// possible.
bool TfrmAppBarParams::StoreEditedEntry(int Index)
{
    if (Index < 0 || Index >= int(FCopy.size()))
        return false;
    // Variables are expanded before checking, and the expanded path is what the entry is built
    // from.
    const QString target = Expanded(FPath->text());
    platform::UniqueIDList parsed;
    if (!target.isEmpty()) {
        try {
            parsed.reset(foundation::PathToPIDL(target));
        } catch (const std::exception &) {
            // Told below when it is no file or folder either.
        }
    }
    // An empty path is accepted. Otherwise it must exist on disk or have been parsed into an item
    // list, which allows for places outside the file system.
    if (!target.isEmpty() && !QFileInfo::exists(target) && !parsed) {
        foundation::ShowErrorMessage(this, frmAppBarNoPathItem);
        if (foundation::CanFocusControl(FPath))
            FPath->setFocus();
        return false;
    }
    const QString icon = Expanded(FIconPath->text());
    // Just absolute paths are checked for a file. Other text may be the name of a theme icon and
    // passes.
    if (!icon.isEmpty() && QDir::isAbsolutePath(icon) && !QFileInfo(icon).isFile()) {
        foundation::ShowErrorMessage(this, frmAppBarNoPathIcon);
        if (foundation::CanFocusControl(FIconPath))
            FIconPath->setFocus();
        return false;
    }
    // A path on disk or an empty one goes by its text, and anything else by the item list parsed
    // above.
    TRecAppBar entry = target.isEmpty() || QFileInfo::exists(target) ? FView.Bar().NewEntryFromPath(target)
                                                                     : FView.Bar().NewEntryFromPIDL(parsed.get());
    // For a separator the remaining editor values are dropped.
    if (!entry.IsSeparator()) {
        entry.IconFilePath = icon;
        entry.SysIconID = SelectedIconNumber();
        entry.Parameters = FParams->text();
        entry.StartDir = FStartDir->text().trimmed();
        entry.ShowCmd = FWindowMode->currentIndex();
        entry.PersonalHint = MemoText(FInfoTip);
        entry.RunAs = FRunAs->isChecked();
        // Comes after the icon path and number are set, so that the icon is loaded for the new
        // choice.
        FView.Bar().LoadIconFromDiskAndApply(entry);
    }
    FCopy[size_t(Index)] = std::move(entry);
    FCopyChanged = true;
    FApply->setEnabled(true);
    FillPreviewBar();
    // The rebuild above lost the check mark, so it is set again.
    if (QAction *button = FPreview->actions().value(FCurrent))
        button->setChecked(true);
    return true;
}

// Returns false, with the bar unchanged, when the edited entry is refused. The bar gets clones, so
// the working copy stays intact until Refresh replaces it with what the bar now holds.
bool TfrmAppBarParams::Apply()
{
    if (EntryWasEdited() && !StoreEditedEntry(FCurrent))
        return false;
    std::vector<TRecAppBar> entries;
    for (const TRecAppBar &entry : FCopy)
        entries.push_back(entry.Clone());
    FView.Bar().ReplaceEntries(std::move(entries));
    FView.SaveAndReport();
    // With nothing selected, -1 becomes 0 so that the first entry is chosen.
    PreSelectedItem = std::max(FCurrent, 0);
    Refresh();
    return true;
}

// OK, Escape and the close button arrive here through accept() or reject(). Returning without
// calling the base method keeps the dialog open, which happens for a refused entry, a Cancel
// answer or a failed Apply. The answer No drops the working copy and closes.
void TfrmAppBarParams::done(int Result)
{
    if (!FCancelled && isVisible()) {
        // Taken before storing, because afterwards the editors match the copy and the question
        // would be False.
        const bool edited = EntryWasEdited();
        if (edited && !StoreEditedEntry(FCurrent))
            return;
        if (edited || FCopyChanged) {
            const int answer = foundation::AppMessageBox(QMConfirmApplyChanges,
                                                         foundation::MB_YESNOCANCEL | foundation::MB_ICONQUESTION);
            if (answer == foundation::mrCancel)
                return;
            if (answer == foundation::mrYes && !Apply())
                return;
        }
    }
    // Releases the clones. With FCurrent at -1 too, later calls find no entry to compare or store.
    FCopy.clear();
    FCurrent = -1;
    FCancelled = false;
    QDialog::done(Result);
}

void TfrmAppBarParams::MoveSelected(int Step)
{
    const int target = FCurrent + Step;
    if (FCurrent < 0 || target < 0 || target >= int(FCopy.size()))
        return;
    // Edits are stored before the swap, while FCurrent still names the entry they belong to.
    if (EntryWasEdited() && !StoreEditedEntry(FCurrent))
        return;
    // With A, B, C and B selected, a step of 1 gives A, C, B, and index 2 is selected next, so the
    // selection follows the entry.
    std::swap(FCopy[size_t(FCurrent)], FCopy[size_t(target)]);
    FCopyChanged = true;
    FApply->setEnabled(true);
    FillPreviewBar();
    // The editors still show the moved entry, while the old index now holds its neighbour. Without
    // this, SelectEntry would see a difference and overwrite that neighbour.
    FCurrent = -1;
    SelectEntry(target);
}

// Unstored edits of the removed entry are dropped without being checked.
void TfrmAppBarParams::RemoveSelected()
{
    if (FCurrent < 0)
        return;
    FCopy.erase(FCopy.begin() + FCurrent);
    FCopyChanged = true;
    FApply->setEnabled(true);
    // The following entry takes over the index. Removing index 2 of three gives min(2, 1) = 1, and
    // removing the sole entry gives -1, which clears the editors.
    const int next = std::min(FCurrent, int(FCopy.size()) - 1);
    FCurrent = -1;
    FillPreviewBar();
    SelectEntry(next);
}

void TfrmAppBarParams::AddEntry()
{
    if (EntryWasEdited() && FCurrent >= 0 && !StoreEditedEntry(FCurrent))
        return;
    // The new entry goes in front of the selected one, or to the front of the list when none is
    // selected.
    const int at = FCurrent >= 0 ? FCurrent : 0;
    TRecAppBar blank;
    blank.ShowCmd = 0;
    FCopy.insert(FCopy.begin() + at, std::move(blank));
    FCopyChanged = true;
    FApply->setEnabled(true);
    FillPreviewBar();
    FCurrent = -1;
    SelectEntry(at);
    FPath->setFocus();
}

void TfrmAppBarParams::BrowseTarget()
{
    if (FCurrent < 0)
        return;
    QString start = FCopy[size_t(FCurrent)].Path;
    // Climbs to the nearest existing folder, so the dialog can open even when the target is gone.
    // It stops where a path is its own parent, as "/" is, which would otherwise loop without end.
    while (!start.isEmpty() && !QFileInfo(start).isDir() && QFileInfo(start).path() != start)
        start = QFileInfo(start).path();
    // The file dialog's event loop may see this object destroyed, so members are not touched
    // afterwards until this pointer has been checked.
    const QPointer<TfrmAppBarParams> self(this);
    const QString file = PickFile(this, start, {foundation::LangConst("QMDialogFiltersAllFiles") + QLatin1String(" (*)")});
    if (!self || file.isEmpty() || FCurrent < 0)
        return;
    TRecAppBar entry = FView.Bar().NewEntryFromPath(file);
    // The rest of the entry is made anew from the chosen file. The hint comes from the working
    // copy, not from the memo, so text typed but not yet stored is lost.
    entry.PersonalHint = FCopy[size_t(FCurrent)].PersonalHint;
    FCopy[size_t(FCurrent)] = std::move(entry);
    FCopyChanged = true;
    FApply->setEnabled(true);
    FillPreviewBar();
    const int current = FCurrent;
    // Keeps SelectEntry from storing the old editor contents over the entry just made.
    FCurrent = -1;
    SelectEntry(current);
}

void TfrmAppBarParams::BrowseIcon()
{
    const QString previous = FIconPath->text();
    const QString start = FCurrent >= 0 ? QFileInfo(FCopy[size_t(FCurrent)].Path).path() : QString();
    const QPointer<TfrmAppBarParams> self(this);
    const QString file = PickFile(this, start,
                                  {foundation::LangConst("QMDialogFiltersIcon") + QLatin1String(" (*.ico *.png *.svg *.xpm)"),
                                   foundation::LangConst("QMDialogFiltersAllFiles") + QLatin1String(" (*)")});
    if (!self || file.isEmpty())
        return;
    FIconPath->setText(file);
    // setText above has already refilled the choices through textChanged. An empty list therefore
    // means the file gave no readable image, and putting the previous path back refills the list
    // for it.
    if (FIconNumber->count() == 0) {
        foundation::ShowErrorMessage(this, frmAppBarErrorIcon);
        FIconPath->setText(previous);
        return;
    }
    // setText does not emit textEdited, so Apply is enabled by hand.
    Changed();
}

void TfrmAppBarParams::BrowseStartDir()
{
    // Passed in as the starting folder and read back as the chosen one when the call returns true.
    QString folder = FStartDir->text();
    if (foundation::BrowseForFile(foundation::LangConst("QMDialogOpenSelectDir"), folder)) {
        FStartDir->setText(folder);
        Changed();
    }
}

// The preview shows the icon chosen before the entry is stored; storing
// or leaving the entry rebuilds the preview from the working copy.
void TfrmAppBarParams::PreviewChosenIcon()
{
    // value() gives null for -1 or an index past the end, so the check below also guards the
    // access to FCopy.
    QAction *button = FPreview->actions().value(FCurrent);
    if (!button || FIconNumber->count() == 0 || FCopy[size_t(FCurrent)].IsSeparator())
        return;
    const QIcon icon = IconOfSource(Expanded(FIconPath->text()), SelectedIconNumber());
    // If no icon could be made, the button keeps the one it has.
    if (!icon.isNull())
        button->setIcon(icon);
}

} // namespace shell
