#include "fileops/frmFileOperations.h"

#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "fileops/uFileOpsHost.h"
#include "fileops/uFileOpsTexts.h"
#include "foundation/clsQMImageList.h"
#include "foundation/frmSpComboList.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"
#include "foundation/uSkinEngine.h"
#include "platform/FileNameCodec.h"
#include "platform/KnownFolders.h"
#include "platform/WorkerResult.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCollator>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace fileops {

using foundation::TOperationBetweenFrames;

namespace {

const QString DialogSection = QStringLiteral("FileOp");
const QString RecentSection = QStringLiteral("RecentDest");

QString Text(const char *Key, const char *English)
{
    return FileOpsText(Key, English);
}

QByteArray Raw(const QString &Path)
{
    return platform::TextToFileName(Path);
}

bool LStat(const QString &Path, struct stat &St)
{
    return ::lstat(Raw(Path).constData(), &St) == 0;
}

QString WithTrailingSlash(const QString &Path)
{
    return Path.endsWith(u'/') ? Path : Path + u'/';
}

QString ParentFolderOf(const QString &Path)
{
    QString trimmed = Path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : trimmed.left(slash);
}

QString NameOf(const QString &Path)
{
    QString trimmed = Path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.section(u'/', -1);
}

bool IsDeletion(TOperationBetweenFrames Operation)
{
    return Operation == foundation::opRecycle || Operation == foundation::opKill;
}

bool IsExistingFolder(const QString &Path)
{
    struct stat st {};
    return ::stat(Raw(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QStringList LocalPathsOf(const QMimeData *Data)
{
    QStringList paths;
    if (!Data || !Data->hasUrls())
        return paths;
    for (const QUrl &url : Data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

// The nearest existing folder of Path, itself included; empty when none.
QString NearestExistingFolder(QString Path)
{
    while (!Path.isEmpty()) {
        if (foundation::TMyFormSpComboList::FolderExistsForList(Path))
            return Path;
        const QString parent = ParentFolderOf(Path);
        if (parent == Path)
            break;
        Path = parent;
    }
    return {};
}

} // namespace

bool ItemAllowsOperation(const QString &Path, TOperationBetweenFrames Operation)
{
    if (Operation == foundation::opLink)
        return true;
    struct stat st {};
    if (!LStat(Path, st))
        return false;
    switch (Operation) {
    case foundation::opMoveRename:
    case foundation::opRecycle:
    case foundation::opKill:
        return ::access(Raw(ParentFolderOf(Path)).constData(), W_OK | X_OK) == 0;
    default:
        return S_ISLNK(st.st_mode) || ::access(Raw(Path).constData(), S_ISDIR(st.st_mode) ? R_OK | X_OK : R_OK) == 0;
    }
}

QString ItemRefusalReason(const QString &Path, TOperationBetweenFrames Operation)
{
    if (ItemAllowsOperation(Path, Operation))
        return {};
    struct stat st {};
    errno = 0;
    if (LStat(Path, st)) {
        const bool inParent = Operation == foundation::opMoveRename || Operation == foundation::opRecycle
                              || Operation == foundation::opKill;
        const QByteArray checked = inParent ? Raw(ParentFolderOf(Path)) : Raw(Path);
        const int mode = inParent ? W_OK | X_OK : S_ISDIR(st.st_mode) ? R_OK | X_OK : R_OK;
        ::access(checked.constData(), mode);
    }
    return QString::fromLocal8Bit(std::strerror(errno ? errno : EACCES));
}

TFileOpItemLook LookAtFileOpItem(const QString &Path, TOperationBetweenFrames Operation)
{
    TFileOpItemLook look;
    look.Path = Path;
    struct stat st {};
    const bool exists = LStat(Path, st);
    look.Virtual = !Path.isEmpty() && !exists && Operation != foundation::opLink;
    look.Allowed = ItemAllowsOperation(Path, Operation);
    look.IconIndex = exists ? foundation::SystemImageIndexOfPath(Raw(Path))
                            : foundation::SystemImageIndexOfName(NameOf(Path), false);
    return look;
}

QStringList ReadRecentDestinations(const QString &IniFile)
{
    QStringList recent;
    try {
        const foundation::TMemIniFile ini(IniFile);
        for (int i = 1; i <= MaxRecentDestinations; ++i) {
            const QString entry = ini.ReadString(RecentSection, QStringLiteral("Rec%1").arg(i), QString());
            if (!entry.isEmpty())
                recent << entry;
        }
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
    return recent;
}

void WriteRecentDestinations(const QString &IniFile, const QStringList &Recent)
{
    const auto ini = foundation::TMemIniFile::OpenForUpdate(IniFile, 5000);
    if (!ini)
        return;
    ini->EraseSection(RecentSection);
    for (int i = 0; i < qMin(int(Recent.size()), MaxRecentDestinations); ++i)
        ini->WriteString(RecentSection, QStringLiteral("Rec%1").arg(i + 1), Recent.at(i));
    try {
        ini->UpdateFile();
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
}

QStringList WithRecentDestination(QStringList Recent, const QString &Destination)
{
    Recent.removeAll(Destination);
    Recent.prepend(Destination);
    return Recent.mid(0, MaxRecentDestinations);
}

bool IsTrashDestination(const QString &Text)
{
    if (Text == QLatin1String(platform::TrashFolderName))
        return true;
    const QString trash = QDir::cleanPath(platform::FileNameToText(platform::TrashPath()));
    const QString cleaned = QDir::cleanPath(Text);
    return !Text.isEmpty() && (cleaned == trash || cleaned == trash + QLatin1String("/files"));
}

TDestinationCheck CheckDestinationText(const QString &Typed, const QString &CurrentDirectory)
{
    TDestinationCheck check;
    QString dest = Typed.trimmed();
    if (dest.isEmpty()) {
        check.Error = Text("QMErrDestPathNotSet", "The destination path has not been specified");
        return check;
    }
    if (dest == QLatin1String(".") || dest == QLatin1String(".."))
        dest = WithTrailingSlash(CurrentDirectory) + dest;
    dest = WithTrailingSlash(foundation::ResolveRelativePath(dest));
    if (dest == QLatin1String("/")) {
        check.Error = Text("QMOpsTrdErrCreateDir", "Cannot create the folder\r\n%s").replace("%s", Typed.trimmed());
        return check;
    }
    const bool relative = !foundation::IsAbsolutePath(dest);
    if (CurrentDirectory.isEmpty() && relative) {
        check.Error = Text("QMErrDestRelativeAndSrcAmbiguous",
                           "The source path of the item is ambiguous\r\nTo avoid errors, please set the full "
                           "destination path.");
        return check;
    }
    const QString absolute =
        relative ? WithTrailingSlash(foundation::ResolveRelativePath(WithTrailingSlash(CurrentDirectory) + dest)) : dest;
    check.Target = NearestExistingFolder(QDir::cleanPath(absolute));
    if (check.Target.isEmpty()) {
        check.Error = Text("QMErrDestPathCannotCreate", "Failed to create the destination folder.") + "\r\n" + dest;
        return check;
    }
    // The worker resolves a relative destination against its own working
    // folder; it gets the absolute form.
    check.Dest = absolute;
    return check;
}

TFileOpStartCheck CheckFileOpStart(const QStringList &Paths, TOperationBetweenFrames Operation,
                                   const QString &DestinationText, const QString &CurrentDirectory)
{
    TFileOpStartCheck check;
    if (!IsDeletion(Operation)) {
        check.Destination = CheckDestinationText(DestinationText, CurrentDirectory);
        if (!check.Destination.Error.isEmpty()) {
            check.Error = check.Destination.Error;
            return check;
        }
    }
    for (const QString &path : Paths)
        if (ItemAllowsOperation(path, Operation))
            check.Allowed << path;
    if (check.Allowed.isEmpty()) {
        // Each item is named with the system's reason it cannot be handled.
        check.Error = Text("QMErrNoFileToHandle", "There is no file to handle in this operation");
        for (const QString &path : Paths)
            check.Error += QStringLiteral("\n\"%1\": %2").arg(path, ItemRefusalReason(path, Operation));
        return check;
    }
    const bool move = Operation == foundation::opMoveRename;
    if (move || Operation == foundation::opCopy) {
        if (const std::optional<TSelfOverlap> overlap = FindSelfOverlap(check.Allowed, check.Destination.Dest))
            check.Error = SelfOverlapText(*overlap, move);
    }
    return check;
}

TformFileOp::TformFileOp(QWidget *Parent)
    : QDialog(Parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
    , IniFilePath(foundation::IniFilePath)
{
    setObjectName(QStringLiteral("formFileOp"));
    setWindowTitle(Text("QMFileOpCaption", "Operation confirmation"));
    if (!foundation::GUIFont.isEmpty())
        setFont(QFont(foundation::GUIFont, foundation::GUIFontSize));
    BuildControls();
}

TformFileOp::~TformFileOp()
{
    StopLookingAtItems();
    // A modal wait must not outlive the dialog.
    if (!FEnded)
        Q_EMIT FileOpDialogEnded(FStarted);
}

void TformFileOp::BuildControls()
{
    rgOperation = new QGroupBox(Text("QMFileOpCommonOps", "Common operations"), this);
    rbCopy = new QRadioButton(Text("QMFileOpCopy", "Cop&y"), rgOperation);
    rbMove = new QRadioButton(Text("QMFileOpMove", "Mo&ve"), rgOperation);
    rbDelete = new QRadioButton(Text("QMFileOpDeletion", "D&eletion"), rgOperation);
    rbLink = new QRadioButton(Text("QMFileOpLink", "&Shortcut creation"), rgOperation);
    auto *operations = new QButtonGroup(this);
    auto *operationGrid = new QGridLayout(rgOperation);
    int column = 0;
    for (QRadioButton *button : {rbCopy, rbMove, rbDelete, rbLink}) {
        operations->addButton(button);
        operationGrid->addWidget(button, column / 2, column % 2);
        ++column;
    }
    rbCopy->setChecked(true);

    rgDelete = new QGroupBox(Text("QMFileOpDelete", "Delete"), this);
    rbToTrash = new QRadioButton(Text("QMFileOpToTrash", "To the &Recycle Bin"), rgDelete);
    rbDefinitely = new QRadioButton(Text("QMFileOpDefinitely", "Def&initely"), rgDelete);
    auto *deletions = new QButtonGroup(this);
    deletions->addButton(rbToTrash);
    deletions->addButton(rbDefinitely);
    auto *deleteRow = new QHBoxLayout(rgDelete);
    deleteRow->addWidget(rbToTrash);
    deleteRow->addWidget(rbDefinitely);
    rbToTrash->setChecked(true);
    rgDelete->setEnabled(false);

    gbDest = new QGroupBox(Text("QMFileOpDestination", "&Destination"), this);
    BEdDestination = new QLineEdit(gbDest);
    BEdDestination->setObjectName(QStringLiteral("BEdDestination"));
    BEdDestination->setAcceptDrops(false);
    gbDest->setAcceptDrops(true);
    btnRecent = new QToolButton(gbDest);
    btnRecent->setArrowType(Qt::DownArrow);
    btnRecent->setToolTip(Text("QMFileOpRecent", "Recent destinations"));
    btnBrowse = new QToolButton(gbDest);
    btnBrowse->setText(QStringLiteral("..."));
    auto *destRow = new QHBoxLayout(gbDest);
    destRow->addWidget(BEdDestination, 1);
    destRow->addWidget(btnRecent);
    destRow->addWidget(btnBrowse);
    foundation::SetEditAutoComplete(BEdDestination, true, QString());

    FormEditPathList = new foundation::TMyFormSpComboList(this);
    FormEditPathList->setWindowFlags(Qt::Popup);
    FormEditPathList->hide();

    lblWarning = new QLabel(Text("QMFileOpKillWarning", "You are about to delete items in a way they cannot be "
                                                        "restored. Be careful."),
                            this);
    lblWarning->setWordWrap(true);
    lblWarning->setStyleSheet(QStringLiteral("QLabel { background: #FFF8DC; color: red; font-weight: bold; }"));
    lblWarning->hide();

    btnDetails = new QToolButton(this);
    btnDetails->setText(Text("QMFileOpDetails", "Details"));
    btnDetails->setCheckable(true);
    btnDetails->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    gbDetails = new QGroupBox(Text("QMFileOpDetailsGroup", "O&peration details"), this);
    auto *lblNotaBene = new QLabel(Text("QMFileOpNotaBene", "You can drag and drop other items to the below list"),
                                   gbDetails);
    bbRemoveSelected = new QToolButton(gbDetails);
    bbRemoveSelected->setIcon(QIcon::fromTheme(QStringLiteral("list-remove"), style()->standardIcon(QStyle::SP_TrashIcon)));
    bbRemoveSelected->setToolTip(Text("QMFileOpRemoveSelected", "Remove selected"));
    bbRemoveSelected->setEnabled(false);
    VT = new QTreeWidget(gbDetails);
    VT->setObjectName(QStringLiteral("VT"));
    VT->setHeaderLabels({Text("QMFileOpItemName", "Item Name"), Text("QMFileOpItemPath", "Item Path")});
    VT->setColumnWidth(0, 150);
    VT->setColumnWidth(1, 180);
    VT->setRootIsDecorated(false);
    VT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VT->setAcceptDrops(true);
    VT->viewport()->setAcceptDrops(true);
    auto *noteRow = new QHBoxLayout;
    noteRow->addWidget(lblNotaBene, 1);
    noteRow->addWidget(bbRemoveSelected);
    auto *detailsLayout = new QVBoxLayout(gbDetails);
    detailsLayout->addLayout(noteRow);
    detailsLayout->addWidget(VT);

    btOK = new QPushButton(Text("QMFileOpOK", "&Ok"), this);
    btOK->setDefault(true);
    btCancel = new QPushButton(Text("QMFileOpCancel", "&Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rgOperation);
    layout->addWidget(rgDelete);
    layout->addWidget(gbDest);
    layout->addWidget(lblWarning);
    layout->addWidget(btnDetails, 0, Qt::AlignLeft);
    layout->addWidget(gbDetails, 1);
    layout->addLayout(buttons);
    resize(460, 520);

    gbDest->installEventFilter(this);
    VT->viewport()->installEventFilter(this);
    connect(operations, &QButtonGroup::buttonClicked, this, [this] { rgOperationClick(); });
    connect(deletions, &QButtonGroup::buttonClicked, this, [this] { rgOperationClick(); });
    connect(btnRecent, &QToolButton::clicked, this, &TformFileOp::ShowRecentList);
    connect(btnBrowse, &QToolButton::clicked, this, &TformFileOp::BrowseDestination);
    connect(FormEditPathList, &foundation::TMyFormSpComboList::OnSelectItem, this, [this] {
        const int index = FormEditPathList->ItemIndex();
        if (index >= 0)
            BEdDestination->setText(FormEditPathList->Items().value(index));
        FormEditPathList->hide();
    });
    connect(btnDetails, &QToolButton::toggled, this, &TformFileOp::SetShowDetails);
    connect(VT, &QTreeWidget::itemSelectionChanged, this,
            [this] { bbRemoveSelected->setEnabled(!VT->selectedItems().isEmpty()); });
    connect(bbRemoveSelected, &QToolButton::clicked, this, &TformFileOp::bbRemoveSelectedClick);
    connect(btOK, &QPushButton::clicked, this, &TformFileOp::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &TformFileOp::close);
}

int TformFileOp::AddFOToList(const QString &FilePath)
{
    TFileOperated entry;
    entry.FOFilePath = FilePath;
    entry.FODisplayName = NameOf(FilePath);
    ListFO.append(entry);
    return int(ListFO.size()) - 1;
}

void TformFileOp::SortFOList()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(ListFO.begin(), ListFO.end(), [&collator](const TFileOperated &A, const TFileOperated &B) {
        return collator.compare(A.FODisplayName, B.FODisplayName) < 0;
    });
    RefreshTree();
}

void TformFileOp::RemoveFO(int Index)
{
    ListFO.removeAt(Index);
    RefreshTree();
}

void TformFileOp::ClearFOList()
{
    ListFO.clear();
    RefreshTree();
}

void TformFileOp::AddDroppedItems(const QStringList &Paths)
{
    bool added = false;
    for (const QString &path : Paths) {
        const QString cleaned = QDir::cleanPath(path);
        const bool listed = std::any_of(ListFO.cbegin(), ListFO.cend(), [&cleaned](const TFileOperated &Entry) {
            return QDir::cleanPath(Entry.FOFilePath) == cleaned;
        });
        if (listed)
            continue;
        AddFOToList(cleaned);
        added = true;
    }
    if (added)
        SortFOList();
    UpdateItemFlags(OperationType);
}

void TformFileOp::SetShowDetails(bool Value)
{
    FShowDetails = Value;
    const QSignalBlocker blocker(btnDetails);
    btnDetails->setChecked(Value);
    btnDetails->setArrowType(Value ? Qt::DownArrow : Qt::RightArrow);
    gbDetails->setVisible(Value);
}

void TformFileOp::LoadFromIni()
{
    try {
        const foundation::TMemIniFile ini(IniFilePath);
        FIniFormHeight = ini.ReadInteger(DialogSection, QStringLiteral("FormHeight"), 0);
        FIniFormWidth = ini.ReadInteger(DialogSection, QStringLiteral("FormWidth"), 0);
        FDetailsVisible = ini.ReadBool(DialogSection, QStringLiteral("DetailsVisible"), true);
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
    FRecent = ReadRecentDestinations(IniFilePath);
}

void TformFileOp::SaveToIni()
{
    if (IniFilePath.isEmpty())
        return;
    {
        const auto ini = foundation::TMemIniFile::OpenForUpdate(IniFilePath, 5000);
        if (!ini)
            return;
        const qreal scale = logicalDpiY() / 96.0;
        ini->WriteInteger(DialogSection, QStringLiteral("FormHeight"), qRound(height() / scale));
        ini->WriteInteger(DialogSection, QStringLiteral("FormWidth"), qRound(width() / scale));
        ini->WriteBool(DialogSection, QStringLiteral("DetailsVisible"), FShowDetails);
        try {
            ini->UpdateFile();
        } catch (const foundation::EIniFileError &error) {
            qWarning("Quillenmark: %s", error.what());
        }
    }
    WriteRecentDestinations(IniFilePath, FRecent);
}

void TformFileOp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shown again after a failed check, it keeps what the user changed.
    if (event->spontaneous() || FPrepared)
        return;
    FPrepared = true;
    LoadFromIni();
    if (OnFrmFileOpCreated)
        OnFrmFileOpCreated(this);
    foundation::SkinControlTree(this);
    SetShowDetails(FDetailsVisible);
    const qreal scale = logicalDpiY() / 96.0;
    resize(FIniFormWidth > 0 ? qRound(FIniFormWidth * scale) : width(),
           FIniFormHeight > 0 ? qRound(FIniFormHeight * scale) : height());
    btOK->setFocus();
    // A relative destination is taken inside the panel's folder.
    foundation::SetEditAutoComplete(BEdDestination, true, CurrentDirectory);
    if (!PIDLTarget.isEmpty()) {
        if (IsTrashDestination(PIDLTarget)) {
            OperationType = foundation::opRecycle;
        } else {
            BEdDestination->setText(PIDLTarget);
            if (OperationType != foundation::opRecycle && OperationType != foundation::opKill)
                BEdDestination->setFocus();
        }
    }
    SelectOperation(OperationType);
    if (OperationType == foundation::opKill)
        btCancel->setFocus();
}

void TformFileOp::SelectOperation(TOperationBetweenFrames Operation)
{
    switch (Operation) {
    case foundation::opMoveRename:
        rbMove->setChecked(true);
        break;
    case foundation::opRecycle:
        rbDelete->setChecked(true);
        rbToTrash->setChecked(true);
        break;
    case foundation::opKill:
        rbDelete->setChecked(true);
        rbDefinitely->setChecked(true);
        break;
    case foundation::opLink:
        rbLink->setChecked(true);
        break;
    default:
        rbCopy->setChecked(true);
        break;
    }
    rgOperationClick();
}

void TformFileOp::rgOperationClick()
{
    rgDelete->setEnabled(rbDelete->isChecked());
    gbDest->setEnabled(!rgDelete->isEnabled());
    if (rbMove->isChecked())
        OperationType = foundation::opMoveRename;
    else if (rbDelete->isChecked())
        OperationType = rbDefinitely->isChecked() ? foundation::opKill : foundation::opRecycle;
    else if (rbLink->isChecked())
        OperationType = foundation::opLink;
    else
        OperationType = foundation::opCopy;
    UpdateItemFlags(OperationType);
}

void TformFileOp::UpdateItemFlags(TOperationBetweenFrames Operation)
{
    lblWarning->setVisible(rgDelete->isEnabled() && rbDefinitely->isChecked());
    StopLookingAtItems();
    QStringList paths;
    for (const TFileOperated &entry : std::as_const(ListFO))
        paths << entry.FOFilePath;
    auto *looks = new QFutureWatcher<TFileOpItemLook>(this);
    FLooks = looks;
    connect(looks, &QFutureWatcherBase::resultReadyAt, this,
            [this, looks](int Index) { TakeItemLook(looks->resultAt(Index)); });
    connect(looks, &QFutureWatcherBase::finished, this, [this, looks] {
        FLooks = nullptr;
        looks->deleteLater();
    });
    looks->setFuture(QtConcurrent::run([paths, Operation](QPromise<TFileOpItemLook> &Promise) {
        for (const QString &path : paths) {
            if (Promise.isCanceled())
                return;
            Promise.addResult(LookAtFileOpItem(path, Operation));
        }
    }));
}

void TformFileOp::StopLookingAtItems()
{
    if (!FLooks)
        return;
    FLooks->disconnect(this);
    FLooks->cancel();
    FLooks->deleteLater();
    FLooks = nullptr;
}

void TformFileOp::TakeItemLook(const TFileOpItemLook &Look)
{
    for (int row = 0; row < int(ListFO.size()); ++row) {
        TFileOperated &entry = ListFO[row];
        if (entry.FOFilePath != Look.Path)
            continue;
        entry.FOAllowed = Look.Allowed;
        entry.FOVirtual = Look.Virtual;
        entry.FOIconIndex = Look.IconIndex;
        entry.FOLooked = true;
        ShowItemLook(row);
    }
}

void TformFileOp::RefreshTree()
{
    VT->clear();
    for (const TFileOperated &entry : std::as_const(ListFO))
        new QTreeWidgetItem(VT, {entry.FODisplayName, entry.FOFilePath});
    for (int row = 0; row < VT->topLevelItemCount(); ++row)
        ShowItemLook(row);
    bbRemoveSelected->setEnabled(false);
}

void TformFileOp::ShowItemLook(int Row)
{
    QTreeWidgetItem *item = VT->topLevelItem(Row);
    if (!item)
        return;
    const TFileOperated &entry = ListFO.at(Row);
    // A generic icon until the item's own was read.
    const int size = VT->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, VT);
    item->setIcon(0, entry.FOIconIndex < 0
                         ? style()->standardIcon(QStyle::SP_FileIcon)
                         : QIcon(QPixmap::fromImage(foundation::SystemImageOfIndex(entry.FOIconIndex, size))));
    const bool refused = entry.FOLooked && (!entry.FOAllowed || entry.FOVirtual);
    for (int column = 0; column < 2; ++column) {
        if (!refused) {
            item->setData(column, Qt::ForegroundRole, QVariant());
            item->setData(column, Qt::FontRole, QVariant());
            continue;
        }
        item->setForeground(column, Qt::red);
        QFont font = item->font(column);
        font.setStrikeOut(!entry.FOAllowed);
        item->setFont(column, font);
    }
}

void TformFileOp::bbRemoveSelectedClick()
{
    QList<int> rows;
    for (QTreeWidgetItem *item : VT->selectedItems())
        rows << VT->indexOfTopLevelItem(item);
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (const int row : std::as_const(rows))
        ListFO.removeAt(row);
    RefreshTree();
}

void TformFileOp::ShowRecentList()
{
    FormEditPathList->SetItems(FRecent);
    FormEditPathList->SetItemIndex(-1);
    FormEditPathList->move(BEdDestination->mapToGlobal(QPoint(0, BEdDestination->height())));
    FormEditPathList->resize(BEdDestination->width(), FormEditPathList->sizeHint().height());
    FormEditPathList->show();
}

void TformFileOp::BrowseDestination()
{
    const QPointer<TformFileOp> self(this);
    const QString folder = QFileDialog::getExistingDirectory(this, Text("QMDialogOpenSelectDir", "Select a folder"),
                                                             BEdDestination->text());
    if (self && !folder.isEmpty())
        BEdDestination->setText(folder);
}

bool TformFileOp::eventFilter(QObject *Watched, QEvent *Event)
{
    const bool onList = Watched == VT->viewport();
    if (!onList && Watched != gbDest)
        return QDialog::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(Event);
        if (LocalPathsOf(drag->mimeData()).isEmpty())
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(Event);
        const QStringList paths = LocalPathsOf(drop->mimeData());
        if (paths.isEmpty())
            return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (onList)
            AddDroppedItems(paths);
        else
            SetDroppedDestination(paths.first());
        return true;
    }
    default:
        return QDialog::eventFilter(Watched, Event);
    }
}

void TformFileOp::SetDroppedDestination(const QString &Dropped)
{
    // A dropped file stands for its folder.
    platform::RunOwnedWork<QString>(
        *this, [Dropped] { return IsExistingFolder(Dropped) ? Dropped : ParentFolderOf(Dropped); },
        [this](QString &Folder) { BEdDestination->setText(Folder); });
}

bool TformFileOp::FailCheck(const QString &Message)
{
    const QPointer<TformFileOp> self(this);
    hide();
    foundation::AppMessageBox(Message, foundation::MB_OK | foundation::MB_ICONERROR);
    if (self && !FEnded)
        show();
    return false;
}

void TformFileOp::btOKClick()
{
    if (FStarted || FChecking)
        return;
    FChecking = true;
    btOK->setEnabled(false);
    QStringList paths;
    for (const TFileOperated &entry : std::as_const(ListFO))
        paths << entry.FOFilePath;
    const TOperationBetweenFrames operation = OperationType;
    const QString typed = BEdDestination->text();
    platform::RunOwnedWork<TFileOpStartCheck>(
        *this,
        [paths, operation, typed, current = CurrentDirectory] {
            return CheckFileOpStart(paths, operation, typed, current);
        },
        [this, operation, typed](TFileOpStartCheck &Check) { StartChecked(operation, typed, Check); });
}

void TformFileOp::StartChecked(TOperationBetweenFrames Operation, const QString &Typed, const TFileOpStartCheck &Check)
{
    FChecking = false;
    btOK->setEnabled(true);
    // Closed while the check ran: nothing starts.
    if (FEnded)
        return;
    if (!Check.Destination.Target.isEmpty())
        PIDLTarget = Check.Destination.Target;
    if (!Check.Error.isEmpty()) {
        FailCheck(Check.Error);
        return;
    }
    TtrdFileOperations *worker = CreateWorker(Operation, Check);
    FStarted = true;
    FStartedDest = IsDeletion(Operation) ? QString() : Typed.trimmed();
    if (OnFrmFileOpLaunched)
        OnFrmFileOpLaunched(this);
    connect(worker, &QThread::finished, this, &TformFileOp::WorkerEnded, Qt::QueuedConnection);
    worker->start();
    // The modal wait goes on, hidden, until the work ends.
    if (DoOnBackGround)
        Finish();
    else
        hide();
}

TtrdFileOperations *TformFileOp::CreateWorker(TOperationBetweenFrames Operation, const TFileOpStartCheck &Check)
{
    auto *progress = new TfrmFileOpProgr;
    auto *worker = new TtrdFileOperations(progress->Control());
    worker->FreeOnTerminate = true;
    progress->SetCurrentThread(worker);
    connect(worker, &QThread::started, progress, [Window = QPointer<TfrmFileOpProgr>(progress)] {
        if (Window)
            Window->ThreadRunning = true;
    });
    if (ActionToPerformAtTerminate) {
        progress->LastActionToExecute = ActionToPerformAtTerminate;
        // After the end notice, on this thread.
        connect(worker, &TThreadWithDesktopAlert::Ended, progress, &TfrmFileOpProgr::ExecuteTerminatingAction);
    }
    switch (Operation) {
    case foundation::opMoveRename:
        worker->OperationKind = okMove;
        break;
    case foundation::opRecycle:
        worker->OperationKind = okRecycle;
        break;
    case foundation::opKill:
        worker->OperationKind = okKill;
        break;
    case foundation::opLink:
        worker->OperationKind = okCreateShortcut;
        break;
    default:
        worker->OperationKind = okCopy;
        break;
    }
    worker->UseSystemForFileOperationsForVistaUp = foundation::UseSystemForFileOperationsForVistaUp;
    worker->ListPaths = Check.Allowed;
    worker->ListPaths.sort();
    worker->DestPath = Check.Destination.Dest;
    if (const IFileOpsHost *host = FileOpsHost())
        worker->MainInstanceId = host->InstanceServerPath();
    worker->SkinName = foundation::SkinManager().CurrentSkinName();
    return worker;
}

void TformFileOp::WorkerEnded()
{
    if (!FEnded)
        Finish();
}

void TformFileOp::Finish()
{
    if (!FStartedDest.isEmpty())
        FRecent = WithRecentDestination(FRecent, FStartedDest);
    close();
}

void TformFileOp::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (FEnded)
        return;
    FEnded = true;
    SaveToIni();
    if (OnFrmFileOpDestroyed)
        OnFrmFileOpDestroyed(this);
    Q_EMIT FileOpDialogEnded(FStarted);
}

void TformFileOp::reject()
{
    // Escape ends the dialog the way closing it does.
    close();
}

TformFileOp *RunFileOperationDialog(const TFileOpRequest &Request, QWidget *Parent)
{
    auto *dialog = new TformFileOp(Parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->CurrentDirectory = Request.CurrentDirectory;
    dialog->PIDLTarget = Request.Destination;
    dialog->OperationType = Request.Operation;
    dialog->DoOnBackGround = Request.DoOnBackGround;
    dialog->ActionToPerformAtTerminate = Request.ActionToPerformAtTerminate;
    dialog->OnFrmFileOpCreated = Request.OnFrmFileOpCreated;
    dialog->OnFrmFileOpLaunched = Request.OnFrmFileOpLaunched;
    dialog->OnFrmFileOpDestroyed = Request.OnFrmFileOpDestroyed;
    for (const QString &item : Request.Items)
        dialog->AddFOToList(item);
    dialog->SortFOList();
    if (Request.OnEnded)
        QObject::connect(dialog, &TformFileOp::FileOpDialogEnded, dialog, Request.OnEnded);
    // Nothing waits here: the end is told by FileOpDialogEnded.
    if (!Request.DoOnBackGround)
        dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    return dialog;
}

} // namespace fileops
