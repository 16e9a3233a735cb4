#include "fileops/frmCreateItem.h"

#include "fileops/uFileOpsTexts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"
#include "platform/FileNameCodec.h"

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
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

namespace {

constexpr int FirstTemplateIndex = 3;

QString Text(const char *Key, const char *English)
{
    return FileOpsText(Key, English);
}

QByteArray Raw(const QString &Path)
{
    return platform::TextToFileName(Path);
}

QString WithTrailingSlash(const QString &Path)
{
    return Path.endsWith(u'/') ? Path : Path + u'/';
}

QString Failed(const QString &Path, int Error)
{
    return Text("QMErrCreateItem", "Cannot create \"%s\":").replace("%s", Path) + u' '
        + QString::fromLocal8Bit(std::strerror(Error));
}

// Copies the template into a new file; a partly written file is removed.
bool CopyTemplate(const QString &Template, const QString &Target, QString &Error)
{
    const int in = ::open(Raw(Template).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        Error = Text("QMErrReadTemplate", "Cannot read the template \"%s\":").replace("%s", Template) + u' '
            + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int out = ::open(Raw(Target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        Error = Failed(Target, errno);
        ::close(in);
        return false;
    }
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t wrote = ::write(out, buffer + done, size_t(got - done));
            if (wrote < 0 && errno != EINTR)
                error = errno;
            else if (wrote > 0)
                done += wrote;
        }
        if (error != 0)
            break;
    }
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error != 0) {
        ::unlink(Raw(Target).constData());
        Error = Failed(Target, error);
        return false;
    }
    return true;
}

} // namespace

QString TemplatesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TemplatesLocation);
}

QList<TShellNewItem> ShellNewItems(const QString &Folder)
{
    QList<TShellNewItem> items;
    if (Folder.isEmpty())
        return items;
    const QFileInfoList files = QDir(Folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString suffix = file.suffix();
        items.append({file.completeBaseName(), suffix.isEmpty() ? QString() : u'.' + suffix, file.absoluteFilePath()});
    }
    return items;
}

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
    const QString target = WithTrailingSlash(Item.Folder) + Item.Name;
    const QByteArray raw = Raw(target);
    struct stat st {};
    if (::lstat(raw.constData(), &st) == 0) {
        Error = Text("QMErrItemExists", "\"%s\" already exists. Please choose another name.").replace("%s", target);
        return {};
    }
    bool created = false;
    int error = 0;
    switch (Item.Kind) {
    case ckFolder:
        created = ::mkdir(raw.constData(), 0777) == 0;
        break;
    case ckShortcut:
        created = ::symlink(Raw(Item.Source).constData(), raw.constData()) == 0;
        break;
    case ckSimpleFile: {
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0 && ::close(fd) == 0;
        break;
    }
    default:
        if (!CopyTemplate(Item.Source, target, Error))
            return {};
        return target;
    }
    error = errno;
    if (!created) {
        Error = error == EEXIST ? Text("QMErrItemExists", "\"%s\" already exists. Please choose another name.")
                                      .replace("%s", target)
                                : Failed(target, error);
        return {};
    }
    return target;
}

TformCreateItem::TformCreateItem(const QString &Folder, bool ShellFolderModel, QWidget *Parent,
                                 const QString &Templates)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , AskShortcutTarget([this] {
        return QFileDialog::getOpenFileName(this, Text("QMCreateItemLinkTarget", "Target of the shortcut"), FFolder);
    })
    , FFolder(Folder)
    , FShellFolderModel(ShellFolderModel)
    , FTemplates(ShellNewItems(Templates))
{
    setObjectName(QStringLiteral("formCreateItem"));
    setWindowTitle(Text("QMCreateItemCaption", "Create file or folder"));
    if (!foundation::GUIFont.isEmpty())
        setFont(QFont(foundation::GUIFont, foundation::GUIFontSize));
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

    connect(cbItemType, &QComboBox::activated, this, &TformCreateItem::cbItemTypeClick);
    connect(btnOK, &QPushButton::clicked, this, &TformCreateItem::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TformCreateItem::reject);
}

void TformCreateItem::FillShellNewCombo()
{
    const QFileIconProvider icons;
    cbItemType->addItem(icons.icon(QFileIconProvider::File), Text("QMCommSimpleFile", "Simple file"));
    cbItemType->addItem(icons.icon(QFileIconProvider::Folder), Text("QMCommFolder", "Folder"));
    cbItemType->addItem(QIcon::fromTheme(QStringLiteral("emblem-symbolic-link")), Text("QMCommShortcut", "Shortcut"));
    for (const TShellNewItem &item : std::as_const(FTemplates)) {
        const QString text = item.Extension.isEmpty() ? item.TypeName
                                                      : item.TypeName + QLatin1String(" [") + item.Extension + u']';
        cbItemType->addItem(icons.icon(QFileInfo(item.TemplatePath)), text);
    }
}

bool TformCreateItem::AllowCreation() const
{
    return !FFolder.isEmpty() && QFileInfo(FFolder).isDir();
}

void TformCreateItem::SetItemToCreateTag(int Kind)
{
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
            const TShellNewItem &shellNew = FTemplates.at(FItemToCreateTag);
            item.Source = shellNew.TemplatePath;
            if (!item.Name.endsWith(shellNew.Extension))
                item.Name += shellNew.Extension;
        }
    }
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

std::optional<TCreateItemResult> RunCreateItemDialog(const QString &Folder, bool ShellFolderModel, int Kind,
                                                     QWidget *Parent)
{
    const QPointer<TformCreateItem> dialog = new TformCreateItem(Folder, ShellFolderModel, Parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!dialog->AllowCreation()) {
        delete dialog;
        return std::nullopt;
    }
    dialog->SetItemToCreateTag(Kind);
    const int result = dialog->exec();
    // The dialog may have gone with its parent while it was open.
    if (!dialog || result != QDialog::Accepted)
        return std::nullopt;
    return TCreateItemResult{dialog->CreatedItem(), dialog->ActionAfterCreation()};
}

} // namespace fileops
