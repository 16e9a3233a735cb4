/*
 * Runs the hash tool's window: the user collects files and folders, picks digests, and gets one
 * result row per file, with an optional VirusTotal look-up. ComputeHashes starts a chain that
 * continues by signals on the GUI thread: the key is fetched if needed, a pool thread lists the
 * inputs, a THashThread hashes them, and the look-up may follow before ComputationFinished is
 * emitted. FHashList and FRows run in parallel, so one index names a file in both. FRun numbers
 * the runs and lets late worker calls be dropped, while FListing and FBusyWithService keep a
 * second run from starting over one still going.
 */
#include "tools/uFormHashes.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsSecrets.h"
#include "foundation/uSkinColors.h"
#include "foundation/uSkinEngine.h"
#include "foundation/uThreadReaper.h"
#include "platform/FolderEntries.h"
#include "platform/RawFile.h"
#include "tools/clsVirusTotal.h"
#include "tools/uFormPopupChooseHashesToSave.h"
#include "tools/uFormVTAPI.h"
#include "tools/uHashDigestTable.h"
#include "tools/uHashOutputs.h"
#include "tools/uToolHelp.h"
#include "tools/uToolTexts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtConcurrent>

#include <algorithm>

#include <sys/stat.h>

namespace tools {

namespace {

const QString HashToolSection = QStringLiteral("HashTool");
// Names both the entry in the settings file, read once in loadSettings and deleted at each save,
// and the entry under which the key is stored in the keyring.
const QString APIKeySecret = QStringLiteral("VirusTotalAPIKey");
// Compared with the HashName of each result, so it must match the digest table's name exactly;
// otherwise lookUpOnVirusTotal would find no MD5 value and would ask for nothing.
const QString MD5Name = QStringLiteral("MD5 (128)");
const QString SHA256Name = QStringLiteral("SHA-2 (256)");
const QString HashToolHelpPage = QStringLiteral("HashTool.html");
const QString DefaultServiceAddress = QStringLiteral("https://www.virustotal.com");
constexpr qint64 ListingProgressIntervalMs = 300;
// Name, Folder and VirusTotal take columns 0 to 2, so digest i of a run stands in column 3 + i.
// The header set in computeWithKnownKey and the texts set in refreshRow both rely on this.
constexpr int FirstDigestColumn = 3;
constexpr int VirusTotalColumn = 2;

// The hashing stops at its next block; one stuck reading a hung mount ends
// later on its own, reporting to no one.
void LetHashingEnd(std::unique_ptr<THashThread> Worker, QObject *Receiver)
{
    // Callers pass their worker by move, so FWorker is null afterwards and a second call, as when
    // the destructor follows closeEvent, ends here.
    if (!Worker)
        return;
    // The order matters: cancel first, then cut the signals, then give up ownership. The thread
    // may still be running, and destroying a running QThread ends the program, so the pointer is
    // released to the reaper instead of being deleted here.
    Worker->SetCancel();
    QObject::disconnect(Worker.get(), nullptr, Receiver, nullptr);
    foundation::ReapWhenFinished(Worker.release());
}

QString folderOf(const QString &Path)
{
    return QFileInfo(Path).absolutePath();
}

// VTColIcon is an index into this table: 0 many positives, 1 none, 2 unknown or no response, 3 few
// positives, 4 still being analysed. Values outside 0 to 4 are clamped to the nearest end, so 7
// shows the reload icon.
QIcon virusTotalIcon(int Index)
{
    static const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_MessageBoxCritical, QStyle::SP_DialogApplyButton,
                                                     QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxWarning,
                                                     QStyle::SP_BrowserReload};
    return QApplication::style()->standardIcon(pixmaps[qBound(0, Index, 4)]);
}

int warnAbout(const QString &Text)
{
    return foundation::AppMessageBox(Text, foundation::MB_OK | foundation::MB_ICONWARNING);
}

} // namespace

TformHashes::TformHashes(const QString &SettingsFile, QWidget *Parent) : QWidget(Parent), FSettingsFile(SettingsFile)
{
    setWindowTitle(ToolFormText("formHashes", "Caption", "Quillenmark Hashes"));
    auto *layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->addTab(buildSettingsTab(), ToolFormText("formHashes", "tsSettings.Caption", "Settings"));
    tabs->addTab(buildResultsTab(), ToolFormText("formHashes", "tsResults.Caption", "Results"));
    layout->addWidget(tabs);
    // Esc closes the tool as "Cancel" does; an open menu or dialog takes
    // its own Esc first.
    auto *closeAction = new QAction(this);
    closeAction->setShortcut(QKeySequence(Qt::Key_Escape));
    closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);
    // Needs both tabs built: it sets the boxes of the settings tab and, through
    // chkVirusTotalClick, the key button that belongs to the results tab.
    loadSettings();
    resize(900, 640);
}

TformHashes::~TformHashes()
{
    // The workers only report through queued calls: both are left to end on
    // their own, and nothing they report reaches this window any more.
    stopListing();
    LetHashingEnd(std::move(FWorker), this);
}

QWidget *TformHashes::buildSettingsTab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    lvInput = new QTreeWidget(page);
    lvInput->setHeaderLabels({ToolFormText("formHashes", "HeaderControl1.Sections[0].Text", "Name"),
                             ToolFormText("formHashes", "HeaderControl1.Sections[1].Text", "Full Path")});
    lvInput->setRootIsDecorated(false);
    lvInput->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvInput->setSortingEnabled(true);
    // Column -1 means no sort column, so inputs stay in the order they were added until the user
    // clicks a header.
    lvInput->sortByColumn(-1, Qt::AscendingOrder);
    layout->addWidget(lvInput, 1);

    auto *inputButtons = new QHBoxLayout;
    auto *btnAddFile = new QPushButton(ToolFormText("formHashes", "btnAddFile.Caption", "Add files"), page);
    auto *btnAddFolder = new QPushButton(ToolFormText("formHashes", "btnAddFolder.Caption", "Add folder"), page);
    btnRemoveItems = new QPushButton(ToolFormText("formHashes", "btnRemoveItems.Caption", "Remove selected items"), page);
    inputButtons->addWidget(btnAddFile);
    inputButtons->addWidget(btnAddFolder);
    inputButtons->addWidget(btnRemoveItems);
    inputButtons->addStretch();
    layout->addLayout(inputButtons);
    connect(btnAddFile, &QPushButton::clicked, this, [this] {
        const QStringList names = QFileDialog::getOpenFileNames(this);
        for (const QString &name : names)
            if (platform::IsFilePath(name))
                AddFile(name);
    });
    connect(btnAddFolder, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), QDir::currentPath());
        if (!folder.isEmpty() && platform::IsFolderPath(folder))
            AddFolder(folder);
    });
    connect(btnRemoveItems, &QPushButton::clicked, this, [this] {
        // Deleting a QTreeWidgetItem also takes it out of its tree. selectedItems returns its own
        // list, so the loop is not disturbed by the selection shrinking meanwhile.
        qDeleteAll(lvInput->selectedItems());
        btnComputeHashes->setEnabled(lvInput->topLevelItemCount() > 0);
    });

    auto *digests = new QGridLayout;
    QHash<QString, QGroupBox *> groups;
    int groupCount = 0;
    // One box is made per table entry, in table order, so FDigestBoxes[i] belongs to
    // HashDigestTable()[i]. Loading, saving and chosenDigests all depend on that; adding a box out
    // of order would store and compute the wrong digests.
    for (const THashDigestInfo &info : HashDigestTable()) {
        const QString group = QString::fromLatin1(info.Group);
        if (!groups.contains(group)) {
            auto *box = new QGroupBox(group, page);
            box->setLayout(new QVBoxLayout);
            // Groups fill a grid seven wide in the order they first appear: the group counted as 0
            // goes to row 0, column 0, and the one counted as 9 to row 1, column 2.
            digests->addWidget(box, groupCount / 7, groupCount % 7);
            groups.insert(group, box);
            ++groupCount;
        }
        auto *check = new QCheckBox(QString::fromLatin1(info.Caption), groups[group]);
        check->setObjectName(QLatin1String("chk") + QLatin1String(info.Key));
        groups[group]->layout()->addWidget(check);
        FDigestBoxes << check;
    }
    layout->addLayout(digests);

    chkRecursiveInFolders = new QCheckBox(
        ToolFormText("formHashes", "chkRecursiveInFolders.Caption", "Recursive (when input item is a folder)"), page);
    chkVirusTotal = new QCheckBox(ToolFormText("formHashes", "chkVirusTotal.Caption", "Check with VirusTotal"), page);
    // The clicked signal comes from the user only; setChecked does not emit it. Code that changes
    // this box itself must therefore call chkVirusTotalClick afterwards, as loadSettings and
    // computeWithKnownKey do.
    connect(chkVirusTotal, &QCheckBox::clicked, this, &TformHashes::chkVirusTotalClick);
    layout->addWidget(chkRecursiveInFolders);
    layout->addWidget(chkVirusTotal);

    auto *buttons = new QHBoxLayout;
    btnComputeHashes = new QPushButton(ToolFormText("formHashes", "btnComputeHashes.Caption", "Compute hashes"), page);
    btnComputeHashes->setEnabled(false);
    auto *btnCancel = new QPushButton(QStringLiteral("&Cancel"), page);
    btnHelp = new QPushButton(QStringLiteral("&Help"), page);
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnComputeHashes);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnComputeHashes, &QPushButton::clicked, this, &TformHashes::ComputeHashes);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    connect(btnHelp, &QPushButton::clicked, this, [this] { OpenHelpPage(this, HashToolHelpPage); });
    return page;
}

QWidget *TformHashes::buildResultsTab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    lblFolderListing = new QLabel(page);
    lblFolderListing->hide();
    layout->addWidget(lblFolderListing);

    auto *splitter = new QSplitter(Qt::Vertical, page);
    VTV = new QTreeWidget(splitter);
    VTV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VTV->setSelectionBehavior(QAbstractItemView::SelectRows);
    VTV->setToolTip(ToolFormText("formHashes", "VTV.Hint", "Right click on an item for the copy menu"));
    VTV->setContextMenuPolicy(Qt::CustomContextMenu);
    VTV->header()->setSectionsClickable(true);
    VTV->header()->setSortIndicatorShown(true);
    // Sorting is left to sortResults instead of the tree's own automatic sorting, so it can be
    // refused while rows are still being filled.
    connect(VTV->header(), &QHeaderView::sectionClicked, this, &TformHashes::sortResults);
    connect(VTV, &QTreeWidget::itemSelectionChanged, this, &TformHashes::refreshVirusTotalPanel);
    popupCopyToClipboard = new QMenu(this);
    // The menu is rebuilt right before it opens, because its entries depend on the digests of the
    // last run and on the current selection.
    connect(VTV, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        RebuildCopyMenu();
        popupCopyToClipboard->popup(VTV->viewport()->mapToGlobal(at));
    });
    splitter->addWidget(VTV);
    splitter->addWidget(buildVirusTotalPanel());
    layout->addWidget(splitter, 1);

    auto *buttons = new QHBoxLayout;
    btnCancelBack = new QPushButton(QStringLiteral("&Cancel and back to settings"), page);
    btnSaveFiles = new QToolButton(page);
    btnSaveFiles->setText(ToolFormText("formHashes", "btnSaveFiles.Caption", "Save to files"));
    btnSaveFiles->setPopupMode(QToolButton::MenuButtonPopup);
    auto *chooserMenu = new QMenu(btnSaveFiles);
    Chooser = new TfrmPopupChooseHash(chooserMenu);
    auto *chooserAction = new QWidgetAction(chooserMenu);
    chooserAction->setDefaultWidget(Chooser);
    chooserMenu->addAction(chooserAction);
    btnSaveFiles->setMenu(chooserMenu);
    // The digests offered are those of the last run, not the boxes ticked now on the settings tab,
    // so a file can only be asked for with values that were computed.
    connect(chooserMenu, &QMenu::aboutToShow, this, [this] { Chooser->SetDigestNames(FComputedDigests); });
    connect(Chooser, &TfrmPopupChooseHash::OnConfirmSelection, this, [this, chooserMenu] {
        chooserMenu->close();
        btnSaveFilesClick();
    });
    btnSaveCSV = new QPushButton(ToolFormText("formHashes", "btnSaveCSV.Caption", "Save to CSV"), page);
    btnVTChangeAPIKey = new QPushButton(ToolFormText("formHashes", "btnVTChangeAPIKey.Caption", "Change VirusTotal API Key"), page);
    btnVTChangeAPIKey->hide();
    btnHelp2 = new QPushButton(QStringLiteral("&Help"), page);
    connect(btnHelp2, &QPushButton::clicked, this, [this] { OpenHelpPage(this, HashToolHelpPage); });
    buttons->addWidget(btnHelp2);
    buttons->addWidget(btnCancelBack);
    buttons->addStretch();
    buttons->addWidget(btnVTChangeAPIKey);
    buttons->addWidget(btnSaveFiles);
    buttons->addWidget(btnSaveCSV);
    layout->addLayout(buttons);
    connect(btnCancelBack, &QPushButton::clicked, this, &TformHashes::cancelAndBack);
    connect(btnSaveCSV, &QPushButton::clicked, this, &TformHashes::btnSaveCSVClick);
    connect(btnSaveFiles, &QToolButton::clicked, this, &TformHashes::btnSaveFilesClick);
    // Goes through WithUserKey so that the dialog opens with the stored key in it, even when no
    // look-up has asked the keyring yet.
    connect(btnVTChangeAPIKey, &QPushButton::clicked, this, [this] { WithUserKey([this] { showKeyDialog(); }); });
    return page;
}

QWidget *TformHashes::buildVirusTotalPanel()
{
    auto *panel = new QWidget(this);
    // computeWithKnownKey finds the panel by this name and uses the result without a check, so
    // both places must change together.
    panel->setObjectName(QStringLiteral("pnlVirusTotal"));
    auto *layout = new QGridLayout(panel);
    lblVTNumberOfFilesSubmitted = new QLabel(panel);
    lblVTNumberOfReports = new QLabel(panel);
    lblVTNbrPositives = new QLabel(panel);
    lblVTUnknownFiles = new QLabel(panel);
    lblVTReportSelectOneFile = new QLabel(panel);
    lblVTReportFileName = new QLabel(panel);
    lblVTReportResult = new QLabel(panel);
    lblVTReportUrl = new QLabel(panel);
    lblVTReportUrl->setTextFormat(Qt::RichText);
    connect(lblVTReportUrl, &QLabel::linkActivated, this, [](const QString &link) { QDesktopServices::openUrl(QUrl(link)); });
    btnVTSubmit = new QPushButton(QStringLiteral("Submit the file to VirusTotal"), panel);
    btnVTSubmit->hide();
    connect(btnVTSubmit, &QPushButton::clicked, this, &TformHashes::SubmitSelectedFile);
    layout->addWidget(lblVTNumberOfFilesSubmitted, 0, 0);
    layout->addWidget(lblVTNumberOfReports, 1, 0);
    layout->addWidget(lblVTNbrPositives, 2, 0);
    layout->addWidget(lblVTUnknownFiles, 3, 0);
    layout->addWidget(lblVTReportSelectOneFile, 0, 1);
    layout->addWidget(lblVTReportFileName, 1, 1);
    layout->addWidget(lblVTReportResult, 2, 1);
    layout->addWidget(lblVTReportUrl, 3, 1);
    layout->addWidget(btnVTSubmit, 4, 1);
    panel->hide();
    return panel;
}

// Fills the settings tab from the ini file, with the table's defaults for digests that have no
// entry. The digest boxes are set before the VirusTotal box, since the closing call of
// chkVirusTotalClick ticks and locks three of them; in the other order a stored "off" would untick
// a digest the look-up needs.
void TformHashes::loadSettings()
{
    const foundation::TMemIniFile ini(FSettingsFile);
    const QList<THashDigestInfo> &table = HashDigestTable();
    for (int i = 0; i < table.size(); ++i)
        FDigestBoxes[i]->setChecked(ini.ReadBool(HashToolSection, QLatin1String(table[i].Key), table[i].Default));
    chkRecursiveInFolders->setChecked(ini.ReadBool(HashToolSection, QStringLiteral("RecursiveInFolders"), false));
    FVirusTotalApi = QUrl(ini.ReadString(HashToolSection, QStringLiteral("VirusTotalAPIURL"), DefaultServiceAddress));
    FVirusTotalWeb = QUrl(ini.ReadString(HashToolSection, QStringLiteral("VirusTotalWebURL"), DefaultServiceAddress));
    // A key an older settings file held in the clear moves to the keyring
    // at the next save.
    const QString clearKey = ini.ReadString(HashToolSection, APIKeySecret, QString());
    if (TVirusTotal::IsValidAPIKey(clearKey)) {
        // Marking the key as loaded keeps WithUserKey from asking the keyring, and marking it as
        // changed makes saveSettings write it there.
        FUserKey = clearKey;
        FUserKeyLoaded = true;
        FUserKeyChanged = true;
    }
    chkVirusTotal->setChecked(ini.ReadBool(HashToolSection, QStringLiteral("VirusTotal"), false));
    chkVirusTotalClick();
}

// Called when a computation starts, after the key question, so an unticked VirusTotal box is
// stored as such. When the settings file cannot be opened nothing is written, and FUserKeyChanged
// stays set so that the next save tries the key again. A failed UpdateFile is logged and does not
// stop the computation.
void TformHashes::saveSettings()
{
    QString error;
    const auto ini = foundation::OpenSettingsIniWithRetry(FSettingsFile, 5000, &error);
    if (!ini)
        return;
    const QList<THashDigestInfo> &table = HashDigestTable();
    for (int i = 0; i < table.size(); ++i)
        ini->WriteBool(HashToolSection, QLatin1String(table[i].Key), FDigestBoxes[i]->isChecked());
    ini->WriteBool(HashToolSection, QStringLiteral("RecursiveInFolders"), chkRecursiveInFolders->isChecked());
    ini->WriteBool(HashToolSection, QStringLiteral("VirusTotal"), chkVirusTotal->isChecked());
    ini->DeleteKey(HashToolSection, APIKeySecret);
    try {
        ini->UpdateFile();
    } catch (const foundation::EIniFileError &failure) {
        qWarning("Quillenmark: %s", failure.what());
    }
    if (FUserKeyChanged)
        foundation::WriteSettingsSecret(APIKeySecret, FUserKey);
    FUserKeyChanged = false;
}

// Next runs either at once, inside this call, or later when the keyring has answered. Callers must
// therefore put whatever needs the key into Next, and Next must check again any state that may
// have changed in between, as computeWithKnownKey does.
void TformHashes::WithUserKey(const std::function<void()> &Next)
{
    // The keyring is asked only once the look-up is wanted, on its own
    // thread; Next runs when it answered.
    if (FUserKeyLoaded) {
        Next();
        return;
    }
    foundation::ReadSettingsSecret(APIKeySecret, this, [this, Next](const QString &Key) {
        // The user may have entered a key through SetUserKey while the request was out; that newer
        // key wins over the stored one. A stored key of invalid form becomes an empty one, which
        // later leads to the key dialog.
        if (!FUserKeyLoaded) {
            FUserKey = TVirusTotal::IsValidAPIKey(Key) ? Key : QString();
            FUserKeyLoaded = true;
        }
        Next();
    });
}

// Invalid input is kept as an empty key, so FUserKey is either empty or of valid form. Setting
// FUserKeyLoaded makes a keyring answer that arrives later leave this key alone.
void TformHashes::SetUserKey(const QString &Key)
{
    FUserKey = TVirusTotal::IsValidAPIKey(Key) ? Key : QString();
    FUserKeyLoaded = true;
    FUserKeyChanged = true;
}

void TformHashes::chkVirusTotalClick()
{
    const bool on = chkVirusTotal->isChecked();
    // The look-up asks by MD5; SHA-1 and SHA-2 (256) name the file on the
    // service's web site.
    for (const char *name : {"MD5 (128)", "SHA-1 (160)", "SHA-2 (256)"}) {
        // The index is used without a check, so the three names must be ones the digest table
        // knows.
        QCheckBox *box = FDigestBoxes[HashDigestIndex(QLatin1String(name))];
        if (on)
            box->setChecked(true);
        // Turning the look-up off only unlocks the boxes; they stay ticked, and the user may then
        // untick them.
        box->setEnabled(!on);
    }
    btnVTChangeAPIKey->setVisible(on);
}

void TformHashes::showKeyDialog()
{
    TfrmVirusTotalKey dialog(FUserKey, this);
    dialog.exec();
    SetUserKey(dialog.UserKey());
    foundation::WriteSettingsSecret(APIKeySecret, FUserKey);
    FUserKeyChanged = false;
}

// Returns true when the computation can go on as set: no look-up is wanted, or a key is there,
// perhaps just entered. It expects the key to have been loaded, which ComputeHashes ensures by
// going through WithUserKey; without that, a user with a stored key would be asked for it again.
bool TformHashes::askForKeyWhenNeeded()
{
    if (!chkVirusTotal->isChecked() || !FUserKey.isEmpty())
        return true;
    showKeyDialog();
    return !FUserKey.isEmpty();
}

// Accepts "-QMHash path [skin]" or "-QMHash --list listfile [skin]". The skin is thus argument 2
// or 3, and a missing one comes out of value() as an empty string, which ApplySkin ignores.
// "--list" with nothing after it is taken as a path. If the list file cannot be taken, the user is
// warned and the window starts with no inputs.
void TformHashes::StartFromArguments(const QStringList &Arguments)
{
    if (Arguments.size() < 2 || Arguments.first().compare(QLatin1String("-QMHash"), Qt::CaseInsensitive) != 0)
        return;
    const bool listed = Arguments[1] == QLatin1String("--list") && Arguments.size() > 2;
    ApplySkin(Arguments.value(listed ? 3 : 2));
    QStringList paths;
    if (listed) {
        try {
            paths = TakeHashListFile(Arguments[2]);
        } catch (const EHashOutputError &failure) {
            warnAbout(QString::fromStdString(failure.what()));
        }
    } else {
        paths << Arguments[1];
    }
    for (const QString &path : paths) {
        // Relative paths are resolved against the current directory here, so the list holds
        // absolute ones. A path that is neither file nor folder is left out without a message.
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (platform::IsFilePath(absolute))
            AddFile(absolute);
        else if (platform::IsFolderPath(absolute))
            AddFolder(absolute);
    }
}

void TformHashes::AddFile(const QString &Path)
{
    const QFileInfo info(Path);
    auto *item = new QTreeWidgetItem(lvInput, {info.fileName(), info.absolutePath()});
    // The absolute path travels in the item's user data, which is what startListing reads; the two
    // visible columns are for display only.
    item->setData(0, Qt::UserRole, info.absoluteFilePath());
    btnComputeHashes->setEnabled(true);
}

void TformHashes::AddFolder(const QString &Path)
{
    const QFileInfo info(Path);
    const QString full = QDir::cleanPath(info.absoluteFilePath());
    // The root folder, or a path ending in a slash, has no file name part. The full path is shown
    // then, so the row is not blank.
    auto *item = new QTreeWidgetItem(lvInput, {info.fileName().isEmpty() ? full : info.fileName(), info.absolutePath()});
    item->setData(0, Qt::UserRole, full);
    item->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    btnComputeHashes->setEnabled(true);
}

// The indexes point into HashDigestTable and come out in ascending order, which fixes the order of
// the digest columns, the hash values and the copy menu.
QList<int> TformHashes::chosenDigests() const
{
    QList<int> chosen;
    for (int i = 0; i < FDigestBoxes.size(); ++i)
        if (FDigestBoxes[i]->isChecked())
            chosen << i;
    return chosen;
}

// Progress is queued from the listing thread and can arrive after the listing has ended or been
// stopped; FListing keeps such a late call from showing the label again.
void TformHashes::showListingProgress(const QString &Folder)
{
    if (!FListing)
        return;
    lblFolderListing->setText(ToolText("QMListFindWait", "Wait...") + QLatin1String("\r\n") + Folder);
    lblFolderListing->show();
}

// Runs on a pool thread and so touches no widget. Inputs keep their order and the files found
// below each folder are sorted among themselves; a file reached through two inputs is listed
// twice. A path that is neither a file nor a folder by now goes to Ignored. When cancelled it
// returns what it has so far, which callers are expected to drop.
THashInputGathering GatherHashInputs(const QStringList &Paths, bool Recursive, bool IncludeHidden,
                                     const std::atomic<bool> &Cancel,
                                     const std::function<void(const QString &Folder)> &Listing)
{
    THashInputGathering gathered;
    qint64 lastTick = 0;
    for (const QString &path : Paths) {
        if (Cancel)
            break;
        if (platform::IsFilePath(path)) {
            gathered.Files << path;
        } else if (platform::IsFolderPath(path)) {
            QStringList found = platform::FilesBelow(path, Recursive, IncludeHidden, [&](const QString &folder) {
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                // Starting from 0, the first folder is reported at once, later ones at most every
                // 300 ms: folders entered at 0, 100 and 350 ms give reports for the first and the
                // third. This keeps a fast walk from flooding the GUI thread with queued calls.
                if (now - lastTick >= ListingProgressIntervalMs) {
                    lastTick = now;
                    Listing(folder);
                }
                return !Cancel;
            });
            found.sort();
            gathered.Files += found;
        } else {
            gathered.Ignored << path;
        }
    }
    return gathered;
}

// Reads all it needs from the widgets first, because the task on the pool thread works on copies.
// The inputs are taken in the order the list shows them, so sorting that list also changes the
// order of the results.
void TformHashes::startListing(const QList<int> &Digests)
{
    QStringList inputs;
    for (int i = 0; i < lvInput->topLevelItemCount(); ++i)
        inputs << lvInput->topLevelItem(i)->data(0, Qt::UserRole).toString();
    FListing = true;
    // A new flag for each listing, shared with the task: the task may outlive the window, and a
    // flag that was a plain member would then be gone while it is still being read.
    FListingCancel = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> cancel = FListingCancel;
    const bool recursive = chkRecursiveInFolders->isChecked();
    const bool hidden = foundation::ShowHiddenSystem;
    const QPointer<TformHashes> self(this);
    FListingWatcher = new QFutureWatcher<THashInputGathering>(this);
    // Connected before setFuture, so that a listing that ends very quickly is not missed.
    connect(FListingWatcher, &QFutureWatcher<THashInputGathering>::finished, this, [this, Digests] {
        // The result is copied out before the watcher is given up. The watcher is freed later
        // because its own signal is running, and the pointer is cleared before listingFinished,
        // which can open message boxes in which the user may close the window and reach
        // stopListing.
        const THashInputGathering gathered = FListingWatcher->result();
        FListingWatcher->deleteLater();
        FListingWatcher = nullptr;
        listingFinished(gathered, Digests);
    });
    FListingWatcher->setFuture(QtConcurrent::run([inputs, recursive, hidden, cancel, self] {
        return GatherHashInputs(inputs, recursive, hidden, *cancel, [self](const QString &folder) {
            // The window may go meanwhile: it is looked for on the GUI
            // thread only.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, folder] {
                    if (self)
                        self->showListingProgress(folder);
                },
                Qt::QueuedConnection);
        });
    }));
}

void TformHashes::stopListing()
{
    if (!FListingWatcher)
        return;
    // Ends at the next folder it enters, on its own; what it found is
    // dropped and nothing waits for it.
    *FListingCancel = true;
    // Cutting the connection keeps listingFinished from running for a listing given up here.
    // FListing must therefore be cleared in this method, as no one else would do it.
    FListingWatcher->disconnect(this);
    FListingWatcher->deleteLater();
    FListingWatcher = nullptr;
    FListing = false;
}

// Turns the listed files into rows and starts the hashing. FHashList, FRows and the list given to
// the worker are filled in the same order, so the Index in the worker's signals fits all three.
// With no files the worker is still started, and the run ends through its finished signal in the
// usual way.
void TformHashes::listingFinished(const THashInputGathering &Gathered, const QList<int> &Digests)
{
    FListing = false;
    lblFolderListing->hide();
    for (const QString &path : Gathered.Ignored) {
        // The warning waits for the user, and the window may be destroyed meanwhile; after that no
        // member may be touched.
        const QPointer<TformHashes> self(this);
        warnAbout(ToolText("QMErrIgnoreUnreadFile", "Cannot read \"%s\".\r\nThe item will be ignored.").arg(path));
        if (!self)
            return;
    }
    // Cancelling during the listing leaves the watcher connected, so the listing ends up here and
    // is dropped. Until then FListing stays true and ComputeHashes refuses a new run, so FCancel
    // is not reset under the old listing.
    if (FCancel)
        return;
    for (const QString &file : Gathered.Files) {
        THashInput input;
        input.FileToHash = file;
        FHashList << input;
        auto *row = new QTreeWidgetItem(VTV, {QFileInfo(file).fileName(), folderOf(file)});
        FRows << row;
    }
    FWorker = std::make_unique<THashThread>(++FRun, Gathered.Files, Digests);
    // The connections are queued because the worker emits from its own thread while the slots
    // change widgets, which is allowed on the GUI thread only.
    connect(FWorker.get(), &THashThread::FileProgress, this, &TformHashes::fileProgress, Qt::QueuedConnection);
    connect(FWorker.get(), &THashThread::FileHashed, this, &TformHashes::fileHashed, Qt::QueuedConnection);
    // The number is captured by value: finished carries no run number of its own, and FRun may
    // have moved on by the time the call is handled.
    const quint64 run = FRun;
    connect(FWorker.get(), &QThread::finished, this, [this, run] { hashingFinished(run); }, Qt::QueuedConnection);
    FWorker->start();
}

void TformHashes::ComputeHashes()
{
    if (FListing || FBusyWithService)
        return;
    if (chkVirusTotal->isChecked())
        WithUserKey([this] { computeWithKnownKey(); });
    else
        computeWithKnownKey();
}

void TformHashes::computeWithKnownKey()
{
    // Asked again, since the keyring's answer may come much later than the click, and another
    // click may have started a run in between.
    if (FListing || FBusyWithService)
        return;
    FCancel = false;
    bVirusTotalFetched = false;
    // Without a key the run goes on as plain hashing. The box is unticked by code, hence the
    // explicit call that unlocks the digest boxes and hides the key button.
    if (!askForKeyWhenNeeded()) {
        chkVirusTotal->setChecked(false);
        chkVirusTotalClick();
    }
    saveSettings();
    const QList<int> digests = chosenDigests();
    if (digests.isEmpty()) {
        foundation::AppMessageBox(ToolText("QMHashErrNoAlgo", "Please select at least one algorithm."),
                                  foundation::MB_OK | foundation::MB_ICONERROR);
        return;
    }
    // Comes after the check for an empty choice, so the previous results stay on screen when there
    // is nothing to compute.
    clearResults();
    // Kept for the whole run: the user can go back to the settings tab and change the box while
    // files are being hashed.
    FCheckVirusTotal = chkVirusTotal->isChecked();
    FComputedDigests.clear();
    for (int digest : digests)
        FComputedDigests << QString::fromLatin1(HashDigestTable()[digest].DisplayName);
    QStringList header = {QStringLiteral("Name"), QStringLiteral("Folder"), QStringLiteral("VirusTotal")};
    VTV->setHeaderLabels(header + FComputedDigests);
    for (int c = FirstDigestColumn; c < VTV->columnCount(); ++c)
        VTV->setColumnWidth(c, 200);
    // The column is hidden, not left out, so the digests start at column 3 with or without the
    // look-up.
    VTV->setColumnHidden(VirusTotalColumn, !FCheckVirusTotal);
    findChild<QWidget *>(QStringLiteral("pnlVirusTotal"))->setVisible(FCheckVirusTotal);
    tabs->setCurrentIndex(1);
    startListing(digests);
}

void TformHashes::fileProgress(quint64 Run, int Index, int Percent)
{
    // A call already queued is still delivered after the worker was disconnected, so the run
    // number decides. A worker started as run 2 is outdated once clearResults has raised FRun to
    // 3, and its index might otherwise hit a row of another run.
    if (Run != FRun || Index >= FRows.size())
        return;
    QTreeWidgetItem *row = FRows[Index];
    // The bar lies over the folder column and is made at a file's first progress report;
    // fileHashed removes it. A file that reports no progress never gets one.
    auto *bar = qobject_cast<QProgressBar *>(VTV->itemWidget(row, 1));
    if (!bar) {
        bar = new QProgressBar;
        bar->setTextVisible(false);
        VTV->setItemWidget(row, 1, bar);
    }
    bar->setValue(Percent);
}

void TformHashes::fileHashed(quint64 Run, int Index, const THashFileOutcome &Outcome)
{
    if (Run != FRun || Index >= FHashList.size())
        return;
    FHashList[Index].ErrorMsg = Outcome.ErrorMsg;
    FHashList[Index].Hashes = Outcome.Hashes;
    VTV->removeItemWidget(FRows[Index], 1);
    refreshRow(Index);
}

// Shows the current state of one file and may run several times for it: once when it is hashed and
// again after a look-up or a submission. Child rows and digest texts are added only while the row
// has no children, otherwise each further call would add the digests again. The digest at i = 1
// goes to column 4 and becomes the second child row.
void TformHashes::refreshRow(int Index)
{
    QTreeWidgetItem *row = FRows[Index];
    const THashInput &input = FHashList[Index];
    row->setText(1, folderOf(input.FileToHash));
    row->setToolTip(0, input.ErrorMsg);
    if (!input.VTColText.isEmpty()) {
        row->setText(VirusTotalColumn, input.VTColText);
        row->setIcon(VirusTotalColumn, bVirusTotalFetched ? virusTotalIcon(input.VTColIcon) : QIcon());
    }
    if (row->childCount() == 0)
        for (int i = 0; i < input.Hashes.size(); ++i) {
            row->setText(FirstDigestColumn + i, input.Hashes[i].HashValue);
            new QTreeWidgetItem(row, {input.Hashes[i].HashName, input.Hashes[i].HashValue});
        }
}

void TformHashes::hashingFinished(quint64 Run)
{
    // A cancelled worker finishes too, and an outdated one may still report; neither may start a
    // look-up or announce results.
    if (Run != FRun || !FWorker || FWorker->Cancelled())
        return;
    lblVTNumberOfFilesSubmitted->clear();
    lblVTNumberOfReports->clear();
    lblVTNbrPositives->clear();
    lblVTUnknownFiles->clear();
    btnVTSubmit->hide();
    if (FCheckVirusTotal)
        lookUpOnVirusTotal();
    else
        computationDone();
}

// The common end of a run, with or without a look-up. Making the first row current also selects
// it, which fills the VirusTotal panel through itemSelectionChanged. The signal is emitted even
// when there are no rows.
void TformHashes::computationDone()
{
    if (!FRows.isEmpty()) {
        VTV->setCurrentItem(FRows.first());
        VTV->setFocus();
    }
    Q_EMIT ComputationFinished();
}

void TformHashes::clearResults()
{
    LetHashingEnd(std::move(FWorker), this);
    ++FRun;
    // Deletes the row items, so the pointers in FRows are invalid until that list is cleared as
    // well. FHashList is emptied with it to keep the two in step.
    VTV->clear();
    FRows.clear();
    FHashList.clear();
}

void TformHashes::cancelAndBack()
{
    // Works at any stage: the flags stop a listing, and clearResults ends the hashing. A look-up
    // still out is not stopped; when its answer arrives it finds an empty FHashList and has no
    // file to update.
    FCancel = true;
    if (FListingCancel)
        *FListingCancel = true;
    clearResults();
    tabs->setCurrentIndex(0);
}

void TformHashes::closeEvent(QCloseEvent *Event)
{
    FCancel = true;
    stopListing();
    // A request still out is abandoned with its client.
    delete FVirusTotal.data();
    LetHashingEnd(std::move(FWorker), this);
    Event->accept();
}

void TformHashes::sortResults(int Column)
{
    // A click on the header has already moved the arrow, so a refused sort puts it back to the
    // column and direction in use.
    if (Computing() || FListing) {
        QApplication::beep();
        VTV->header()->setSortIndicator(FSortedColumn, FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
        return;
    }
    // The same column again turns the direction round, another column starts ascending: with
    // column 0 in use, a click on column 3 sorts it ascending and a second click descending.
    // Sorting moves only the tree's items; FRows and FHashList keep their order, so indexes stay
    // valid.
    FSortDescending = Column == FSortedColumn ? !FSortDescending : false;
    FSortedColumn = Column;
    VTV->sortItems(Column, FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    VTV->header()->setSortIndicator(Column, FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Returns the index into FHashList of the one file selected, or -1 for none or several. A digest
// row counts as its file, so a file row selected together with two of its own digest rows is still
// one file. The index is looked up in FRows, not taken from the position in the tree, which
// sorting changes.
int TformHashes::selectedFileIndex() const
{
    QList<QTreeWidgetItem *> files;
    for (QTreeWidgetItem *item : VTV->selectedItems()) {
        QTreeWidgetItem *file = item->parent() ? item->parent() : item;
        if (!files.contains(file))
            files << file;
    }
    return files.size() == 1 ? int(FRows.indexOf(files.first())) : -1;
}

void TformHashes::RebuildCopyMenu()
{
    popupCopyToClipboard->clear();
    const int file = selectedFileIndex();
    for (int i = 0; i < FComputedDigests.size(); ++i) {
        QAction *action =
            popupCopyToClipboard->addAction(ToolText("QMHashCopyValueToClipboard", "Copy %s value").arg(FComputedDigests[i]), this, [this, i] {
                copyValue(i);
            });
        // Only a single file's value can be copied; anything else would
        // copy a value of some other file.
        action->setEnabled(file >= 0 && i < FHashList[file].Hashes.size());
    }
}

void TformHashes::copyValue(int DigestIndex)
{
    // The selection is read again, as popup() returns at once and the menu may have been built for
    // another selection. A file that could not be hashed may have fewer values than there are
    // digests, hence the bound.
    const int file = selectedFileIndex();
    if (file >= 0 && DigestIndex < FHashList[file].Hashes.size())
        QGuiApplication::clipboard()->setText(FHashList[file].Hashes[DigestIndex].HashValue);
}

void TformHashes::SaveReport(const QString &Path, QChar Separator)
{
    if (FHashList.isEmpty())
        return;
    try {
        WriteWholeFile(Path, HashReportText(FHashList, FComputedDigests, Separator));
    } catch (const EHashOutputError &failure) {
        foundation::ShowTaskMessage(QString::fromStdString(failure.what()), true);
    }
}

void TformHashes::btnSaveCSVClick()
{
    if (FHashList.isEmpty())
        return;
    const QString csvFilter = QStringLiteral("Comma Separated (*.csv)");
    // The dialog starts with this filter and overwrites it with the one the user picked. The
    // separator follows that filter, not the extension in the name: any choice but the CSV one
    // gives tabs.
    QString filter = csvFilter;
    const QString path =
        QFileDialog::getSaveFileName(this, QString(), ProposedSavePath(FHashList) + QStringLiteral(".csv"),
                                     csvFilter + QStringLiteral(";;TAB separated (*.tsv)"), &filter);
    if (!path.isEmpty())
        SaveReport(path, filter == csvFilter ? QLatin1Char(',') : QLatin1Char('\t'));
}

void TformHashes::btnSaveFilesClick()
{
    if (FHashList.isEmpty())
        return;
    if (Chooser->CheckedNames().isEmpty()) {
        foundation::ShowTaskMessage(ToolText("QMErrNoItemSelected", "Please select at least one item"), true);
        return;
    }
    // The dialog's own overwrite question is turned off because SaveCheckFiles asks about existing
    // files itself and can also offer a unique name.
    const QString target = QFileDialog::getSaveFileName(this, QString(), ProposedSavePath(FHashList), QString(),
                                                        nullptr, QFileDialog::DontConfirmOverwrite);
    if (!target.isEmpty())
        SaveCheckFiles(target);
}

// The digests are read from the chooser and the files written by WriteCheckFiles, which calls ask
// for a name already taken. Yes overwrites, No picks a unique name, and anything else, such as
// closing the box, cancels. A cancelled outcome and a failure are both reported as errors.
void TformHashes::SaveCheckFiles(const QString &Target)
{
    const QStringList chosen = Chooser->CheckedNames();
    if (FHashList.isEmpty() || chosen.isEmpty())
        return;
    const auto ask = [](const QString &path) {
        const QString text =
            ToolText("QMHashSaveCollision",
                     "The file \"%s\" already exists.\r\nDo you want to overwrite it?\r\nIf no, Quillenmark will "
                     "automatically rename the new file in order to make it unique.\r\nExample: \"ABCD.sfv\" "
                     "will become \"ABCD (1).sfv\"")
                .arg(QFileInfo(path).fileName());
        switch (foundation::AppMessageBox(text, foundation::MB_YESNOCANCEL | foundation::MB_ICONQUESTION)) {
        case foundation::mrYes:
            return TCollisionAnswer::caOverwrite;
        case foundation::mrNo:
            return TCollisionAnswer::caUniqueName;
        default:
            return TCollisionAnswer::caCancel;
        }
    };
    try {
        const TCheckFilesOutcome outcome = WriteCheckFiles(FHashList, chosen, Target, ask);
        if (outcome.Cancelled)
            foundation::ShowTaskMessage(ToolText("QMArcErrEAborted", "Function aborted"), true);
        else
            foundation::ShowTaskMessage(ToolText("QMOpsEndSuccess", "The operation completed successfully"), false);
    } catch (const EHashOutputError &failure) {
        foundation::ShowTaskMessage(QString::fromStdString(failure.what()), true);
    }
}

// Asks for a report on each file that has an MD5 value, using a new client for each look-up.
// FBusyWithService stays set until lookUpDone and blocks new computations and submissions
// meanwhile.
void TformHashes::lookUpOnVirusTotal()
{
    FBusyWithService = true;
    iVTNbrSubmission = iVTNbrReported = iVTNbrPositive = iVTNbrScans = iVTNbrOfUnk = 0;
    lblFolderListing->setText(QStringLiteral("Fetching the information from VirusTotal (www.virustotal.com)..."));
    lblFolderListing->show();
    FVirusTotal = new TVirusTotal(FVirusTotalApi, FUserKey, this);
    if (FVirusTotalSsl)
        FVirusTotal->SetSslConfiguration(*FVirusTotalSsl);
    for (THashInput &file : FHashList)
        for (const THashResult &result : file.Hashes) {
            if (result.HashName == MD5Name) {
                FVirusTotal->AddHashResource(result.HashValue);
                // The state a file keeps if no report for it arrives: code -1, the question icon
                // and this text. reportsArrived overwrites it for the files it can match.
                file.VTResponseCode = -1;
                file.VTColIcon = 2;
                file.VTColText = QStringLiteral("No response");
                ++iVTNbrSubmission;
            } else if (result.HashName == SHA256Name) {
                // Holds the bare SHA-256 value for now, not an address. VTReportLink builds a link
                // from it while the code is -1; a report replaces it with the service's own link
                // and sets another code.
                file.VTPermalink = result.HashValue;
            }
        }
    // Happens when no file has an MD5 value, for instance when none could be read. ReportFinished
    // will not come then, so the look-up is closed here.
    if (iVTNbrSubmission == 0) {
        lookUpDone();
        return;
    }
    connect(FVirusTotal, &TVirusTotal::ReportFinished, this, &TformHashes::reportsArrived);
    FVirusTotal->Execute();
}

void TformHashes::reportsArrived(bool Answered)
{
    // A copy, because lookUpDone clears FVirusTotal and the response code is still needed after
    // it.
    const VTResponse response = FVirusTotal->Response();
    if (Answered) {
        for (const VTObject &report : response.VTObjects) {
            // Files with the same content share the one report.
            for (THashInput &file : FHashList) {
                const bool matches = std::any_of(file.Hashes.cbegin(), file.Hashes.cend(), [&](const THashResult &r) {
                    return r.HashName == MD5Name && r.HashValue == report.resource;
                });
                if (!matches)
                    continue;
                file.VTResponseCode = report.response_code;
                file.VTPositives = report.positives;
                file.VTTotal = report.total;
                file.VTPermalink = report.permalink;
                file.VTVerboseMsg = report.verbose_msg;
                file.VTRetrieved = 1;
                // Added once per file, not per report: two copies of a file with 3 positives out
                // of 60 add 6 and 120 to the totals.
                iVTNbrPositive += report.positives;
                iVTNbrScans += report.total;
                switch (report.response_code) {
                case -2:
                    file.VTColIcon = 4;
                    file.VTColText = QStringLiteral("Busy...");
                    break;
                case 0:
                    file.VTColIcon = 2;
                    file.VTColText = QStringLiteral("Unknown");
                    break;
                case 1:
                    file.VTColText = QStringLiteral("%1/%2").arg(report.positives).arg(report.total);
                    // No positives gives the apply icon, under a quarter the warning, a quarter or
                    // more the critical one. With 60 scanners, 14 positives give 56 < 60 and a
                    // warning, while 15 give 60, which is not below 60, and so critical.
                    file.VTColIcon = report.positives == 0                     ? 1
                                     : report.positives * 4 < report.total ? 3
                                                                              : 0;
                    ++iVTNbrReported;
                    break;
                default:
                    break;
                }
            }
        }
        // Files without a code 1 report are all counted here, including those still being
        // analysed: 5 submitted and 3 reported give 2.
        iVTNbrOfUnk = iVTNbrSubmission - iVTNbrReported;
        // Set before lookUpDone, whose refreshRow calls show the icons only when this is true.
        // Without an answer it stays false and the panel shows no report.
        bVirusTotalFetched = true;
        fillVirusTotalSummary();
    }
    lookUpDone();
    // The warnings below wait for the user and the window may be gone afterwards, so it is checked
    // before the run is closed.
    const QPointer<TformHashes> self(this);
    if (!Answered && response.VTResponseCode == 204)
        warnAbout(QStringLiteral("This report request has been ignored by VirusTotal\r\nThe request rate limit has "
                                 "been exceeded (max. 4 requests/minutes)"));
    else if (!Answered && response.VTResponseCode == 403)
        warnAbout(QStringLiteral("This request has been refused. The API key used is probably invalid."));
    if (self)
        computationDone();
}

void TformHashes::lookUpDone()
{
    // Freed once its own signal has returned.
    FVirusTotal->deleteLater();
    // Cleared at once, although the object lives until control is back in the event loop, so
    // nothing uses the old client in between.
    FVirusTotal = nullptr;
    FBusyWithService = false;
    for (int i = 0; i < FHashList.size(); ++i)
        refreshRow(i);
    lblFolderListing->hide();
    refreshVirusTotalPanel();
    // With nothing submitted, reportsArrived never runs, so the run is closed here. In the other
    // case reportsArrived does it after its warnings; doing it here as well would announce the end
    // twice.
    if (iVTNbrSubmission == 0)
        computationDone();
}

void TformHashes::fillVirusTotalSummary()
{
    lblVTNumberOfFilesSubmitted->setText(QStringLiteral("Number of files submitted: %1").arg(iVTNbrSubmission));
    lblVTNumberOfReports->setText(QStringLiteral("Number of files returned: %1").arg(iVTNbrReported));
    lblVTNbrPositives->setText(QStringLiteral("Number of positives: %1/%2").arg(iVTNbrPositive).arg(iVTNbrScans));
    lblVTUnknownFiles->setText(QStringLiteral("Number of unknown files: %1").arg(iVTNbrOfUnk));
}

// Gives the address of a file's report, or an empty one when it does not qualify. With code -1 the
// path is built from the SHA-256 value on the configured web address; with other codes VTPermalink
// is taken as a full address. Scheme, host and port are then compared, so a link to the same host
// on another port is refused too.
QUrl TformHashes::VTReportLink(const THashInput &File) const
{
    QUrl link;
    if (File.VTResponseCode == -1) {
        link = FVirusTotalWeb;
        link.setPath(QStringLiteral("/en/file/%1/analysis/").arg(File.VTPermalink));
    } else {
        link = QUrl(File.VTPermalink);
    }
    // Addresses from the service's answers open only on its own web site.
    if (link.scheme() != QLatin1String("https") || link.host() != FVirusTotalWeb.host() || link.port() != FVirusTotalWeb.port())
        return {};
    return link;
}

// Rebuilds the panel from the selected file each time the selection or a file's state changes. It
// clears everything first, so the branches below set only what they show. The codes are 1 for a
// report, 0 for unknown to the service, -1 for no answer and -2 for still being analysed; the
// button to submit appears for 0 only.
void TformHashes::refreshVirusTotalPanel()
{
    lblVTReportFileName->clear();
    lblVTReportResult->clear();
    lblVTReportUrl->clear();
    btnVTSubmit->hide();
    btnVTSubmit->setEnabled(true);
    const int index = selectedFileIndex();
    if (index < 0 || !bVirusTotalFetched) {
        lblVTReportSelectOneFile->setText(QStringLiteral("Select 1 item to see the report."));
        return;
    }
    lblVTReportSelectOneFile->clear();
    const THashInput &file = FHashList[index];
    lblVTReportFileName->setText(QStringLiteral("Filename: %1").arg(file.FileToHash));
    const auto showLink = [this, &file](const QString &text) {
        const QUrl link = VTReportLink(file);
        // The label shows rich text, so address and caption are escaped before they go into the
        // markup. A refused link leaves the label empty.
        lblVTReportUrl->setText(link.isEmpty() ? QString()
                                               : QStringLiteral("<a href=\"%1\">%2</a>")
                                                     .arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped()));
        lblVTReportUrl->setToolTip(link.toString());
    };
    switch (file.VTResponseCode) {
    case -2:
        lblVTReportResult->setText(QStringLiteral("Report not available yet. The file is being analyzed by VirusTotal"));
        showLink(QStringLiteral("Online report (Click here to view in browser)"));
        break;
    case -1:
        lblVTReportResult->setText(QStringLiteral("No report was received from VirusTotal for this file."));
        showLink(QStringLiteral("Possible online report (Click here to view in browser)"));
        break;
    case 0:
        lblVTReportResult->setText(QStringLiteral("The file is not present in VirusTotal's database"));
        lblVTReportUrl->setText(QStringLiteral("Click the button if you want to submit the file to VirusTotal"));
        btnVTSubmit->show();
        break;
    case 1:
        lblVTReportResult->setText(QStringLiteral("Number of positives: %1/%2").arg(file.VTPositives).arg(file.VTTotal));
        showLink(QStringLiteral("Online report (Click here to view in browser)"));
        break;
    default:
        break;
    }
}

void TformHashes::SubmitSelectedFile()
{
    const int index = selectedFileIndex();
    // Disabling the button is not enough: refreshVirusTotalPanel enables it again when another row
    // is selected during an upload, so the flag is what stops a second one.
    if (index < 0 || FBusyWithService)
        return;
    FBusyWithService = true;
    btnVTSubmit->setEnabled(false);
    const QString path = FHashList[index].FileToHash;
    FVirusTotal = new TVirusTotal(FVirusTotalApi, FUserKey, this);
    if (FVirusTotalSsl)
        FVirusTotal->SetSslConfiguration(*FVirusTotalSsl);
    FVirusTotal->SetPOSTProgressCallback([this](quint64 done, quint64 total) {
        // The division is reached only with done < total, so total is above 0; 3 of 8 bytes show
        // 37. Once everything is sent, or while both are 0, the waiting text is shown.
        lblVTReportUrl->setText(done < total ? QStringLiteral("Upload %1%").arg(done * 100 / total)
                                             : ToolText("QMListFindWait", "Wait..."));
    });
    connect(FVirusTotal, &TVirusTotal::SubmitFinished, this,
            [this, index, path](int Status, int ResponseCode, const QString &Message, const QString &Permalink) {
                // The client is sending this signal, so it is freed later. The busy flag falls
                // before submitted, which may show a message and refreshes the panel.
                FVirusTotal->deleteLater();
                FVirusTotal = nullptr;
                FBusyWithService = false;
                submitted(index, path, Status, ResponseCode, Message, Permalink);
            });
    FVirusTotal->SubmitFile(path);
}

void TformHashes::submitted(int Index, const QString &Path, int Status, int ResponseCode, const QString &Message,
                            const QString &Permalink)
{
    // The list may have been cleared while the upload ran.
    if (Index >= FHashList.size() || FHashList[Index].FileToHash != Path)
        return;
    if (Status == 413) {
        const QPointer<TformHashes> self(this);
        foundation::ShowTaskMessage(QStringLiteral("The file is too big (Max. allowed: 32MB)"), true);
        if (!self)
            return;
    }
    // An accepted upload has no report yet, so the file moves to code -2 with its counts at zero
    // and the link the service returned. Other statuses leave the file as it was, and the refresh
    // below offers the button again if it is still unknown.
    if (Status == 200) {
        THashInput &file = FHashList[Index];
        file.VTResponseCode = -2;
        file.VTPositives = 0;
        file.VTTotal = 0;
        file.VTPermalink = Permalink;
        file.VTVerboseMsg = Message;
        if (ResponseCode == 1) {
            file.VTColIcon = 4;
            file.VTColText = QStringLiteral("Busy...");
        }
        refreshRow(Index);
    }
    // Shows the file selected now, which need not be the one that was uploaded.
    refreshVirusTotalPanel();
}

// The skins are loaded before one is chosen by name, and the control tree is handled last, once
// the choice is made. An empty name leaves the look as it is.
void TformHashes::ApplySkin(const QString &SkinName)
{
    if (SkinName.isEmpty())
        return;
    foundation::LoadSkinFiles();
    foundation::SkinManager().SetSkin(SkinName);
    foundation::SkinControlTree(this);
}

int RunHashToolRole(const QStringList &Arguments)
{
    QApplication::setApplicationDisplayName(ToolText("QMTitleHashTool", "Quillenmark Hash Tool"));
    TformHashes window(foundation::IniFilePath);
    window.StartFromArguments(Arguments);
    window.show();
    // Start-up measurements and tests end the role once its window shows.
    if (qEnvironmentVariableIsSet("QM_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &window, &QWidget::close);
    // The window lives on this function's stack, so it is destroyed only after the event loop has
    // ended.
    return QApplication::exec();
}

} // namespace tools
