/*
 * Asks what to create in a folder and creates it: a plain file, a folder, a link or a copy of a
 * template. A choice in the type list runs cbItemTypeClick, which sets the tag, proposes a name
 * and enables the fields that suit it. OK then resolves the name and creates the item, and either
 * closes the dialog or shows the error and keeps it open. RunCreateItemDialog wraps one such run
 * for the panels and reads the result before freeing the dialog.
 */
#include "fileops/frmCreateItem.h"

#include "fileops/uFileOpsTexts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace fileops {

namespace {

// Rows before this one are the built-in kinds. A tag is the row minus 3, so rows 0 to 2 stand for
// tags -3 to -1 and row 3 is template 0; the ck constants must keep to that.
constexpr int FirstTemplateIndex = 3;

QString Text(const char *Key, const char *English)
{
    return FileOpsText(Key, English);
}

} // namespace

// An absolute path is cut at its last slash: "/tmp/a.txt" gives the folder "/tmp/" and the name
// "a.txt", while "/tmp/" leaves an empty name and fails. "sub/a.txt" is no absolute path, keeps
// its slash and fails too. Error is written on failure but not cleared on success, so the caller
// must pass it in empty.
TNewItem ResolveNewItem(int Kind, const QString &Folder, const QString &TypedName, QString &Error)
{
    TNewItem item{Kind, Folder, TypedName, {}};
    if (TypedName.startsWith(u'/')) {
        const qsizetype slash = TypedName.lastIndexOf(u'/');
        item.Folder = TypedName.left(slash + 1);
        item.Name = TypedName.mid(slash + 1);
    }
    const QString &name = item.Name;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0))
        || name.contains(u'/')) {
        Error = Text("QMErrBadItemName", "\"%s\" cannot be the name of an item: a name may not be empty, \".\" or "
                                         "\"..\", nor hold \"/\".")
                    .replace("%s", TypedName);
    }
    return item;
}

QString CreateNewItem(const TNewItem &Item, QString &Error)
{
    const QString target = QDir(Item.Folder).filePath(Item.Name);
    return foundation::CreateShellNewItemAt(Item.Kind, target, Item.Source, Error) ? target : QString();
}

TformCreateItem::TformCreateItem(const QString &Folder, bool ShellFolderModel, QWidget *Parent,
                                 const QString &Templates)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , AskShortcutTarget([this] {
        return QFileDialog::getOpenFileName(this, Text("QMCreateItemLinkTarget", "Target of the shortcut"), FFolder);
    })
    , FFolder(Folder)
    , FShellFolderModel(ShellFolderModel)
    , FTemplates(foundation::ReadShellNewEntries(Templates))
{
    setObjectName(QStringLiteral("formCreateItem"));
    setWindowTitle(Text("QMCreateItemCaption", "Create file or folder"));
    if (!foundation::GUIFont.isEmpty())
        setFont(QFont(foundation::GUIFont, foundation::GUIFontSize));
    // The order matters: the type list needs FTemplates, read in the initialiser list, and
    // SetItemToCreateTag limits its row by the number of rows already there.
    BuildControls();
    FillShellNewCombo();
    SetItemToCreateTag(ckFolder);
}

void TformCreateItem::BuildControls()
{
    auto *lblChooseType = new QLabel(Text("QMCreateItemChooseType", "Choose the &type of item to create"), this);
    cbItemType = new QComboBox(this);
    lblChooseType->setBuddy(cbItemType);
    lblEditName = new QLabel(Text("QMCreateItemEditName", "Type the &name of the item (extension will be added "
                                                          "automatically for predefined file types)"),
                             this);
    lblEditName->setWordWrap(true);
    edItemName = new QLineEdit(this);
    lblEditName->setBuddy(edItemName);
    rgActionAfterCreation = new QGroupBox(Text("QMCreateItemAfter", "Action to do after creation"), this);
    auto *actions = new QVBoxLayout(rgActionAfterCreation);
    for (const QString &caption : {Text("QMCreateItemNothing", "Don't do &anything"),
                                   Text("QMCreateItemEditor", "Open with Quillenmark's &editor (same as pressing F4)"),
                                   Text("QMCreateItemOpen", "Open with associated &program (same as double click)")}) {
        // The position in rbActions is the number ActionAfterCreation answers, so the captions
        // must stay in this order.
        rbActions << new QRadioButton(caption, rgActionAfterCreation);
        actions->addWidget(rbActions.last());
    }
    rbActions.first()->setChecked(true);
    btnOK = new QPushButton(Text("QMCreateItemOK", "&OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(Text("QMCreateItemCancel", "&Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblChooseType);
    layout->addWidget(cbItemType);
    layout->addWidget(lblEditName);
    layout->addWidget(edItemName);
    layout->addWidget(rgActionAfterCreation);
    layout->addLayout(buttons);
    resize(440, sizeHint().height());

    // activated comes from the user's choice alone, not from setCurrentIndex; code that sets the
    // row has to call cbItemTypeClick itself.
    connect(cbItemType, &QComboBox::activated, this, &TformCreateItem::cbItemTypeClick);
    connect(btnOK, &QPushButton::clicked, this, &TformCreateItem::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformCreateItem::reject);
}

void TformCreateItem::FillShellNewCombo()
{
    const QFileIconProvider icons;
    cbItemType->addItem(icons.icon(QFileIconProvider::File), foundation::QMCommSimpleFile);
    cbItemType->addItem(icons.icon(QFileIconProvider::Folder), foundation::QMCommFolder);
    cbItemType->addItem(QIcon::fromTheme(QStringLiteral("emblem-symbolic-link")), foundation::QMCommShortcut);
    for (const foundation::TFileNew &entry : std::as_const(FTemplates))
        cbItemType->addItem(icons.icon(QFileInfo(entry.CreationMedium)), foundation::ShellNewCaption(entry));
}

bool TformCreateItem::AllowCreation() const
{
    return !FFolder.isEmpty() && QFileInfo(FFolder).isDir();
}

void TformCreateItem::SetItemToCreateTag(int Kind)
{
    // An unknown kind falls on the nearest row instead of clearing the choice: with two templates
    // there are five rows, so kind 7 asks for row 10 and gets row 4.
    cbItemType->setCurrentIndex(qBound(0, Kind + FirstTemplateIndex, cbItemType->count() - 1));
    cbItemTypeClick();
}

int TformCreateItem::ActionAfterCreation() const
{
    if (!rgActionAfterCreation->isEnabled())
        return -1;
    for (int i = 0; i < rbActions.size(); ++i)
        if (rbActions.at(i)->isChecked())
            return i;
    return 0;
}

void TformCreateItem::cbItemTypeClick()
{
    FItemToCreateTag = cbItemType->currentIndex() - FirstTemplateIndex;
    const bool shortcut = FItemToCreateTag == ckShortcut;
    lblEditName->setEnabled(!shortcut);
    edItemName->setEnabled(!shortcut);
    if (shortcut) {
        edItemName->clear();
    } else {
        const QString entry = cbItemType->currentText();
        // Cuts the extension off the caption: a row reading "Text document [.txt]" proposes "New
        // Text document". What was typed before is replaced.
        const qsizetype bracket = entry.indexOf(QLatin1String(" [."));
        edItemName->setText(
            Text("QMNewSmthg", "New %s").replace("%s", bracket < 0 ? entry : entry.left(bracket)));
    }
    rgActionAfterCreation->setEnabled(FShellFolderModel && FItemToCreateTag != ckFolder && !shortcut);
}

void TformCreateItem::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    cbItemTypeClick();
    // Selecting the proposed name lets typing replace it. A link takes its name from its target,
    // so the list gets the focus instead.
    if (edItemName->isEnabled()) {
        edItemName->setFocus();
        edItemName->selectAll();
    } else {
        cbItemType->setFocus();
    }
    foundation::SkinControlTree(this);
}

void TformCreateItem::btnOKClick()
{
    // The target chooser runs its own event loop, in which the dialog can be deleted; self tells
    // whether members may still be touched.
    const QPointer<TformCreateItem> self(this);
    QString error;
    TNewItem item;
    if (FItemToCreateTag == ckShortcut) {
        const QString target = AskShortcutTarget ? AskShortcutTarget() : QString();
        if (!self || target.isEmpty())
            return;
        item = ResolveNewItem(ckShortcut, FFolder, QFileInfo(target).fileName(), error);
        item.Source = target;
    } else {
        item = ResolveNewItem(FItemToCreateTag, FFolder, edItemName->text(), error);
        if (FItemToCreateTag >= 0 && error.isEmpty()) {
            const foundation::TFileNew &shellNew = FTemplates.at(FItemToCreateTag);
            item.Source = shellNew.CreationMedium;
            // An extension the user has typed is not doubled. The comparison minds case, so ".TXT"
            // does not count as ".txt".
            if (!item.Name.endsWith(shellNew.Extension))
                item.Name += shellNew.Extension;
        }
    }
    // One error text serves both steps: a name that failed to resolve is not created, and a failed
    // creation is told below in the same way.
    if (error.isEmpty())
        FCreatedItem = CreateNewItem(item, error);
    if (!error.isEmpty()) {
        foundation::AppMessageBox(error, foundation::MB_OK | foundation::MB_ICONERROR);
        if (self)
            edItemName->selectAll();
        return;
    }
    accept();
}

std::optional<panels::TCreatedItem> RunCreateItemDialog(QWidget *Parent, const QString &Folder,
                                                        bool ShellFolderModel, int Kind)
{
    // Freed here, after its answer is read: one freed on closing would be
    // gone when exec returns.
    const QPointer<TformCreateItem> dialog = new TformCreateItem(Folder, ShellFolderModel, Parent);
    // Runs after the return value is built. If the parent has already deleted the dialog, the
    // pointer is null and the delete does nothing.
    const auto freeDialog = qScopeGuard([&dialog] { delete dialog.data(); });
    if (!dialog->AllowCreation())
        return std::nullopt;
    dialog->SetItemToCreateTag(Kind);
    const int result = dialog->exec();
    // The dialog may have gone with its parent while it was open.
    if (!dialog || result != QDialog::Accepted)
        return std::nullopt;
    return panels::TCreatedItem{dialog->CreatedItem(), dialog->ActionAfterCreation()};
}

void RegisterCreateItemDialog()
{
    // A function pointer carries no default arguments, so calls made through it have to pass Kind.
    panels::RegisterCreateItemDialog(RunCreateItemDialog);
}

} // namespace fileops
