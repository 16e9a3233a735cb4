/*
 * Asks how a set of items is to be packed and answers the choices as a TCompressionInfo.
 * RunCreateArchiveDialog prepares and runs the dialog. FOptions holds the archive format and the
 * values that go with it; a change of format, level or method goes to it first, and the lists are
 * then refilled from it. OK runs Confirm, which may ask for a TAR step, checks the password,
 * gathers the answer and creates the destination folder. The last format, level and destinations
 * are read from the settings file on showing and written back on closing.
 */
#include "fileops/frmDoArchive.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettingsPaths.h"
#include "platform/RawFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace fileops {

QString QMArcConfirmTARBeforeCompress =
    QStringLiteral("You chose to archive more than one file or a folder in %1 format.\nThis format supports only "
                   "one file per archive.\nDo you want to create a TAR archive beforehand?");
QString QMArcPasswordsDoNotMatch = QStringLiteral("The two passwords do not match. Please confirm the password again.");
QString QMArcErrPWCharSetZip = QStringLiteral(
    "Password for ZIP encryption can only contain non-accented latin characters, numbers and some printable symbols");
QString QMArcErrPWTooLong = QStringLiteral("The password is too long! The maximum is 99 characters.");

namespace {

// A form row whose field is a layout gets no label buddy from the form: its
// mnemonic would show as a plain "&".
QLabel *BuddyLabel(const QString &Text, QWidget *Buddy)
{
    auto *label = new QLabel(Text, Buddy->parentWidget());
    label->setBuddy(Buddy);
    return label;
}

// SectionParams keeps LastFormat and LastLevel; SectionDest keeps the destinations as Rec1, Rec2
// and so on, newest first.
const QString SectionParams = QStringLiteral("RecentArcParams");
const QString SectionDest = QStringLiteral("RecentDest");
constexpr int ZipPasswordMax = 99;

// Clearing and refilling would signal index changes as if the user had chosen something, hence the
// blocker. A list that is not enabled still gets its rows but shows no choice, so its currentIndex
// is -1 and its currentText empty.
void FillCombo(QComboBox *Combo, const TOptionList &List, bool Enabled = true)
{
    const QSignalBlocker blocker(Combo);
    Combo->clear();
    Combo->addItems(List.Texts);
    Combo->setCurrentIndex(Enabled ? List.Selected : -1);
    Combo->setEnabled(Enabled && List.Count() > 0);
}

QComboBox *NewList(QWidget *Parent)
{
    auto *combo = new QComboBox(Parent);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

bool IsZipCharacter(QChar Character)
{
    return Character.unicode() >= 32 && Character.unicode() <= 127;
}

void ShowError(const QString &Text)
{
    foundation::AppMessageBox(Text, foundation::MB_OK | foundation::MB_ICONERROR);
}

// A staging folder of the program's own (packing into an archive goes
// through one) is gone after the operation: no destination to offer again.
bool IsPrivateTempPath(const QString &Path)
{
    const QString temp = QDir::cleanPath(foundation::GetAppTempFolder());
    const QString path = QDir::cleanPath(Path);
    // The added slash keeps a neighbour apart: with the temp folder "/tmp/app", "/tmp/app/x" is
    // inside and "/tmp/app2" is not.
    return path == temp || path.startsWith(temp + u'/');
}

} // namespace

// Swaps the extension of Mask for the format's. A ".*" in the format's extension stands for the
// one the item already has: "notes.txt" becomes "notes.zip" with ".zip", but "notes.txt.gz" with
// ".*.gz". A mask ending in ".*" has no extension of its own to keep, so "photos.*" gives
// "photos.gz" with ".*.gz".
QString BuildArchiveName(const QString &Mask, const TFormatInfo &Format, bool TarFirst)
{
    QString extension = TarFirst ? Format.ExtensionTar : Format.Extension;
    const qsizetype nameStart = Mask.lastIndexOf(u'/') + 1;
    const qsizetype dot = Mask.lastIndexOf(u'.');
    // A dot in a folder's name is no extension: in "/a.b/readme" the last dot is at 2 and the name
    // starts at 5, so the new extension is appended to the whole mask.
    const bool hasExtension = dot >= nameStart;
    QString own = hasExtension ? Mask.mid(dot) : QString();
    if (own == u".*")
        own.clear();
    const qsizetype wildcard = extension.indexOf(QStringLiteral(".*"));
    if (wildcard >= 0)
        extension = own + extension.mid(wildcard + 2);
    return (hasExtension ? Mask.left(dot) : Mask) + extension;
}

// The controls must exist before LoadFromIni, which fills the destination list. The signals are
// connected last so that none of this setup is taken for a user's change.
TformCreateArchive::TformCreateArchive(const TMachine &Machine, const QString &IniFile, QWidget *Parent)
    : QDialog(Parent), FOptions(Machine), FIniFile(IniFile)
{
    setWindowTitle(tr("Archive creation"));
    BuildForm();
    lblTotCPU->setText(QStringLiteral("/ %1").arg(Machine.Processors));
    LoadFromIni();
    FOptions.SelectFormat(FLastArcFormatUsed, FLastLevelUsed);
    {
        const QSignalBlocker blocker(cboArcFormat);
        cboArcFormat->setCurrentIndex(FOptions.FormatIndex());
    }
    ShowOptionLists();
    UpdateFormatControls();
    ConnectChanges();
}

void TformCreateArchive::BuildForm()
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QFormLayout;
    layout->addLayout(top);

    SpTBXBEPathAndHist = new QComboBox(this);
    SpTBXBEPathAndHist->setEditable(true);
    // Enter in the field adds no entry; RememberDestination decides what joins the history.
    SpTBXBEPathAndHist->setInsertPolicy(QComboBox::NoInsert);
    SpTBXBEPathAndHist->setMinimumWidth(320);
    foundation::SetEditAutoComplete(SpTBXBEPathAndHist->lineEdit(), true, QString());
    btnBrowseFolder = new QToolButton(this);
    btnBrowseFolder->setText(QStringLiteral("..."));
    auto *destination = new QHBoxLayout;
    destination->addWidget(SpTBXBEPathAndHist, 1);
    destination->addWidget(btnBrowseFolder);
    top->addRow(BuddyLabel(tr("&Destination path"), SpTBXBEPathAndHist), destination);

    cboOutArcMask = new QComboBox(this);
    cboOutArcMask->setEditable(true);
    top->addRow(tr("&Filename of the archive to create"), cboOutArcMask);

    cboArcFormat = NewList(this);
    // The row is the index FOptions.SelectFormat takes and the number saved as LastFormat, so the
    // order of ArchiveFormats decides which format a saved number means.
    for (const TFormatInfo &format : ArchiveFormats())
        cboArcFormat->addItem(format.Name);
    top->addRow(tr("Arc&hive format"), cboArcFormat);
    ChkOneArcByItemToHandle = new QCheckBox(tr("Create one archive &per item"), this);
    chkCreateTarFirst = new QCheckBox(tr("C&reate a TAR before"), this);
    top->addRow(QString(), ChkOneArcByItemToHandle);
    top->addRow(QString(), chkCreateTarFirst);

    rpSecurity = new QGroupBox(tr("Security options"), this);
    auto *security = new QFormLayout(rpSecurity);
    edPwdOri = new QLineEdit(rpSecurity);
    edPwdOri->setEchoMode(QLineEdit::Password);
    edConfirmPwd = new QLineEdit(rpSecurity);
    edConfirmPwd->setEchoMode(QLineEdit::Password);
    ChkShowPwd = new QCheckBox(tr("&Show password"), rpSecurity);
    cboEncryptionFormat = NewList(rpSecurity);
    chkEncryptNames = new QCheckBox(tr("Encrypt &item names"), rpSecurity);
    security->addRow(tr("Pass&word of the archive"), edPwdOri);
    security->addRow(tr("Confirm p&assword"), edConfirmPwd);
    security->addRow(QString(), ChkShowPwd);
    security->addRow(tr("Encr&yption mode"), cboEncryptionFormat);
    security->addRow(QString(), chkEncryptNames);
    layout->addWidget(rpSecurity);

    rpAdvanced = new QGroupBox(tr("Advanced options"), this);
    auto *advanced = new QFormLayout(rpAdvanced);
    cboCompressionLvl = NewList(rpAdvanced);
    cboCompressionMethod = NewList(rpAdvanced);
    cboDictionarySize = NewList(rpAdvanced);
    cboWordSize = NewList(rpAdvanced);
    cboSolidBlockSize = NewList(rpAdvanced);
    cboNbrCPUThread = NewList(rpAdvanced);
    lblTotCPU = new QLabel(rpAdvanced);
    advanced->addRow(tr("Compression &level"), cboCompressionLvl);
    advanced->addRow(tr("Compression &method"), cboCompressionMethod);
    advanced->addRow(tr("Dictionary si&ze"), cboDictionarySize);
    advanced->addRow(tr("W&ord size"), cboWordSize);
    advanced->addRow(tr("Solid &block size"), cboSolidBlockSize);
    auto *threads = new QHBoxLayout;
    threads->addWidget(cboNbrCPUThread);
    threads->addWidget(lblTotCPU);
    threads->addStretch();
    advanced->addRow(BuddyLabel(tr("Number of CPU &thread"), cboNbrCPUThread), threads);
    layout->addWidget(rpAdvanced);

    auto *buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    btnOK->setDefault(true);
    layout->addWidget(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (Confirm())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TformCreateArchive::ConnectChanges()
{
    // A change runs in two steps: Apply hands the new row to FOptions, then the lists are refilled
    // to match. FFilling stops the handler while the code itself sets rows, which would otherwise
    // start it again.
    const auto onChange = [this](QComboBox *Combo, auto Apply) {
        connect(Combo, &QComboBox::currentIndexChanged, this, [this, Apply](int Index) {
            if (FFilling)
                return;
            Apply(Index);
            ShowOptionLists();
        });
    };
    onChange(cboArcFormat, [this](int Index) {
        FOptions.SelectFormat(Index, FOptions.Level());
        UpdateFormatControls();
        RebuildArchiveName();
    });
    onChange(cboCompressionLvl, [this](int Index) {
        FOptions.SelectLevel(Index);
        RebuildArchiveName();
    });
    onChange(cboCompressionMethod, [this](int Index) {
        FOptions.SelectMethod(Index);
        RebuildArchiveName();
    });
    onChange(cboDictionarySize, [this](int Index) { FOptions.SelectDictionary(Index); });
    onChange(cboWordSize, [this](int Index) { FOptions.SelectWordSize(Index); });
    onChange(cboNbrCPUThread, [this](int Index) { FOptions.SelectThreads(Index); });
    onChange(cboEncryptionFormat, [this](int Index) { FOptions.SelectEncryption(Index); });
    connect(chkCreateTarFirst, &QCheckBox::toggled, this, [this] { RebuildArchiveName(); });
    connect(ChkOneArcByItemToHandle, &QCheckBox::toggled, this, [this] { ChkOneArcByItemToHandleClick(); });
    connect(ChkShowPwd, &QCheckBox::toggled, this, [this] { ChkShowPwdClick(); });
    connect(btnBrowseFolder, &QToolButton::clicked, this, [this] { BrowseFolder(); });
    connect(SpTBXBEPathAndHist, &QComboBox::editTextChanged, this,
            [this](const QString &Text) { SpTBXBEPathAndHist->setToolTip(Text); });
}

void TformCreateArchive::ShowOptionLists()
{
    FFilling = true;
    FillCombo(cboCompressionLvl, FOptions.Levels);
    FillCombo(cboCompressionMethod, FOptions.Methods);
    FillCombo(cboDictionarySize, FOptions.Dictionary);
    FillCombo(cboWordSize, FOptions.WordSize);
    FillCombo(cboSolidBlockSize, FOptions.SolidBlock, FOptions.SolidEnabled());
    FillCombo(cboNbrCPUThread, FOptions.Threads, FOptions.ThreadsEnabled());
    FillCombo(cboEncryptionFormat, FOptions.Encryption, FOptions.PasswordEnabled());
    FFilling = false;
}

void TformCreateArchive::UpdateFormatControls()
{
    // Disabling the box leaves its tick in place, so code that reads the tick must test isEnabled
    // too, as RebuildArchiveName and FillCompressionInfo do.
    chkCreateTarFirst->setEnabled(FOptions.TarFirstEnabled());
    const bool password = FOptions.PasswordEnabled();
    for (QLineEdit *edit : {edPwdOri, edConfirmPwd}) {
        if (!password)
            edit->clear();
        edit->setEnabled(password);
    }
    // Overrides what the loop has just set: a password shown in clear needs no second typing.
    edConfirmPwd->setEnabled(password && !ChkShowPwd->isChecked());
    ChkShowPwd->setEnabled(password);
    chkEncryptNames->setEnabled(FOptions.EncryptNamesEnabled());
}

void TformCreateArchive::SetDstPath(const QString &Path)
{
    SpTBXBEPathAndHist->setEditText(Path);
    SpTBXBEPathAndHist->setToolTip(Path);
}

QString TformCreateArchive::DstPath() const
{
    return SpTBXBEPathAndHist->currentText();
}

void TformCreateArchive::SetDstFilenameMask(const QString &Mask)
{
    FDstFilenameMask = Mask;
    RebuildArchiveName();
}

// Works from FDstFilenameMask, not from the name on show, so repeated changes of format neither
// pile up nor lose extensions: "notes.txt" shown as "notes.zip" can still become "notes.txt.gz". A
// name typed by hand is overwritten, since it does not reach the mask.
void TformCreateArchive::RebuildArchiveName()
{
    const bool tarFirst = chkCreateTarFirst->isEnabled() && chkCreateTarFirst->isChecked();
    cboOutArcMask->setEditText(BuildArchiveName(FDstFilenameMask, FOptions.Format(), tarFirst));
}

// One archive per item needs a pattern, "*.*", which a ".zip" format turns into "*.zip". A single
// archive takes the group's name: a GroupedNameBody of "photos" gives "photos.zip".
void TformCreateArchive::ChkOneArcByItemToHandleClick()
{
    FDstFilenameMask =
        ChkOneArcByItemToHandle->isChecked() ? QStringLiteral("*.*") : GroupedNameBody + QStringLiteral(".*");
    RebuildArchiveName();
}

void TformCreateArchive::ChkShowPwdClick()
{
    const bool show = ChkShowPwd->isChecked();
    edPwdOri->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    edConfirmPwd->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    // Hiding the password again leaves the confirmation empty and enabled, so it has to be typed
    // anew. CheckPassword skips the comparison while the password shows.
    if (show)
        edConfirmPwd->clear();
    edConfirmPwd->setEnabled(!show && edPwdOri->isEnabled());
}

void TformCreateArchive::BrowseFolder()
{
    QString folder = DstPath();
    if (foundation::BrowseForFile(QMDialogOpenSelectDir, folder))
        SetDstPath(folder);
}

void TformCreateArchive::showEvent(QShowEvent *Event)
{
    LoadFromIni();
    // The lists are rebuilt for the remembered format, so they never
    // belong to another format than the one shown.
    FFilling = true;
    cboArcFormat->setCurrentIndex(FLastArcFormatUsed);
    FFilling = false;
    FOptions.SelectFormat(FLastArcFormatUsed, FLastLevelUsed);
    ShowOptionLists();
    UpdateFormatControls();
    {
        // Clearing a ticked box would run its handler, which replaces the caller's mask with the
        // group's: a lone "notes.txt" would turn into GroupedNameBody plus ".*".
        const QSignalBlocker blocker(ChkOneArcByItemToHandle);
        ChkOneArcByItemToHandle->setEnabled(EnabledCreateOneArcPerItem);
        ChkOneArcByItemToHandle->setChecked(false);
    }
    edPwdOri->clear();
    edConfirmPwd->clear();
    ChkShowPwd->setChecked(false);
    // Comes after the format and the check boxes are set, as the name depends on them.
    RebuildArchiveName();
    // A relative destination is taken inside the folder of the items.
    foundation::SetEditAutoComplete(SpTBXBEPathAndHist->lineEdit(), true, BaseFolder);
    SpTBXBEPathAndHist->setFocus();
    QDialog::showEvent(Event);
}

// Accepting, cancelling and closing the window end here alike, so a cancel saves too. It writes
// back the format and level that were loaded, unless an earlier press of OK got as far as storing
// new ones.
void TformCreateArchive::done(int Result)
{
    SaveToIni();
    QDialog::done(Result);
}

// The order matters. The TAR question may change the archive's name, which FillCompressionInfo
// reads. The password comes before the destination, so a rejected password leaves no new folder on
// disk. A false answer from a step keeps the dialog open.
bool TformCreateArchive::Confirm()
{
    if (!AskTarFirst())
        return false;
    FLastArcFormatUsed = cboArcFormat->currentIndex();
    FLastLevelUsed = LevelFromText(cboCompressionLvl->currentText());
    if (!CheckPassword())
        return false;
    FillCompressionInfo();
    if (!CheckDestination())
        return false;
    RememberDestination();
    return true;
}

// Asks when a format that holds a single file would have to take several items or a folder. Three
// files packed one archive per item raise no question, but a folder among them does. An answer
// other than Yes stops Confirm, so the user can pick another format.
bool TformCreateArchive::AskTarFirst()
{
    const bool oneArchiveForMany = !ChkOneArcByItemToHandle->isChecked() && ForMultipleItems;
    if (!chkCreateTarFirst->isEnabled() || chkCreateTarFirst->isChecked() || !FOptions.Format().MonoFile ||
        !(oneArchiveForMany || ForAtLeastOneFolder))
        return true;
    const int answer = foundation::AppMessageBox(QMArcConfirmTARBeforeCompress.arg(cboArcFormat->currentText()),
                                                 foundation::MB_YESNO | foundation::MB_ICONQUESTION);
    if (answer != foundation::mrYes)
        return false;
    // The toggled handler rebuilds the archive's name at this point, before FillCompressionInfo
    // reads it.
    chkCreateTarFirst->setChecked(true);
    return true;
}

bool TformCreateArchive::CheckPassword()
{
    const QString password = edPwdOri->text();
    if (!edPwdOri->isEnabled() || password.isEmpty())
        return true;
    if (!ChkShowPwd->isChecked() && edConfirmPwd->text() != password) {
        ShowError(QMArcPasswordsDoNotMatch);
        edConfirmPwd->selectAll();
        return false;
    }
    if (FOptions.Format().ArcType != atZip)
        return true;
    QString error;
    // Characters are tested before length, and the length limit is waived when the mode's text has
    // "AES" in it: 120 plain letters pass under AES and fail under another mode.
    if (!std::all_of(password.begin(), password.end(), IsZipCharacter))
        error = QMArcErrPWCharSetZip;
    else if (!cboEncryptionFormat->currentText().contains(QStringLiteral("AES"), Qt::CaseInsensitive) &&
             password.size() > ZipPasswordMax)
        error = QMArcErrPWTooLong;
    if (error.isEmpty())
        return true;
    ShowError(error);
    edPwdOri->selectAll();
    edPwdOri->setFocus();
    return false;
}

void TformCreateArchive::FillCompressionInfo()
{
    // Starts from the defaults so that nothing of an earlier attempt stays when the user corrects
    // an error and presses OK again.
    FCompressionInfo = TCompressionInfo();
    const QString destination = DstPath().trimmed();
    const QString name = cboOutArcMask->currentText().trimmed();
    if (destination.isEmpty()) {
        // With no destination the mask is a bare name, which RunCreateArchiveDialog later puts in
        // the panel's folder.
        FCompressionInfo.DestMask = name;
    } else {
        // With the BaseFolder "/home/u", the destination "out/" and the name "a.zip" give
        // "/home/u/out/a.zip".
        const QString folder = QDir::isAbsolutePath(destination) ? destination : BaseFolder + u'/' + destination;
        FCompressionInfo.DestMask = QDir::cleanPath(folder) + u'/' + name;
    }
    FCompressionInfo.Filter = FFilter;
    FCompressionInfo.OneArcByItem = ChkOneArcByItemToHandle->isChecked() && ChkOneArcByItemToHandle->isEnabled();
    FCompressionInfo.ArcFormat = FOptions.Format().ArcType;
    FCompressionInfo.ArcPrecedeByTar = chkCreateTarFirst->isChecked() && chkCreateTarFirst->isEnabled();
    FCompressionInfo.secEncrypt = edPwdOri->isEnabled() && !edPwdOri->text().isEmpty();
    FCompressionInfo.secPassWord = edPwdOri->text();
    // The first row leaves secEncryptMode at its default. Further rows pass their text without
    // hyphens, so "AES-256" would become "AES256".
    if (cboEncryptionFormat->count() > 1 && cboEncryptionFormat->currentIndex() > 0)
        FCompressionInfo.secEncryptMode = cboEncryptionFormat->currentText().remove(u'-');
    FCompressionInfo.secEncryptHeaderAllowed = chkEncryptNames->isEnabled();
    FCompressionInfo.secEncryptHeaderNames = chkEncryptNames->isEnabled() && chkEncryptNames->isChecked();
    FOptions.FillCompressionOptions(FCompressionInfo);
}

bool TformCreateArchive::CheckDestination()
{
    const QString destination = DstPath().trimmed();
    if (destination.isEmpty())
        return true;
    // Must resolve a relative path as FillCompressionInfo does, or the folder made here would not
    // be the one the archive goes to.
    const QString folder = QDir::isAbsolutePath(destination) ? destination : BaseFolder + u'/' + destination;
    if (platform::MakeFolderPath(folder))
        return true;
    ShowError(QMErrDestPathCannotCreate);
    return false;
}

void TformCreateArchive::RememberDestination()
{
    const QString destination = DstPath();
    if (destination.trimmed().isEmpty() || IsPrivateTempPath(destination))
        return;
    // Drops the older entry for the same destination, so using it again moves it to the front.
    // Paths that differ only in case count as the same, and the newest spelling stays.
    FHistory.erase(std::remove_if(FHistory.begin(), FHistory.end(),
                                  [&](const QString &Entry) {
                                      return Entry.compare(destination, Qt::CaseInsensitive) == 0;
                                  }),
                   FHistory.end());
    FHistory.prepend(destination);
    while (FHistory.size() > MaxHistory)
        FHistory.removeLast();
}

void TformCreateArchive::LoadFromIni()
{
    try {
        const foundation::TMemIniFile ini(FIniFile);
        FHistory.clear();
        for (int i = 1; i <= MaxHistory; ++i) {
            const QString entry = ini.ReadString(SectionDest, QStringLiteral("Rec%1").arg(i), QString());
            if (!entry.isEmpty())
                FHistory.append(entry);
        }
        FLastLevelUsed = ini.ReadInteger(SectionParams, QStringLiteral("LastLevel"), 5);
        FLastArcFormatUsed = ini.ReadInteger(SectionParams, QStringLiteral("LastFormat"), 0);
    } catch (const foundation::EIniFileError &) {
        // An unreadable settings file leaves the defaults.
    }
    // The number indexes the format list, so one that is out of range falls back to the first
    // format.
    if (FLastArcFormatUsed < 0 || FLastArcFormatUsed >= ArchiveFormatCount)
        FLastArcFormatUsed = 0;
    // Adding entries to an empty box selects the first of them, which would overwrite the
    // destination the caller has set. So the text is kept aside, the selection cleared and the
    // text put back.
    const QString text = SpTBXBEPathAndHist->currentText();
    const QSignalBlocker blocker(SpTBXBEPathAndHist);
    SpTBXBEPathAndHist->clear();
    SpTBXBEPathAndHist->addItems(FHistory);
    SpTBXBEPathAndHist->setCurrentIndex(-1);
    SpTBXBEPathAndHist->setEditText(text);
}

void TformCreateArchive::SaveToIni() const
{
    const std::unique_ptr<foundation::TMemIniFile> ini = foundation::TMemIniFile::OpenForUpdate(FIniFile, 2000);
    if (!ini)
        return;
    ini->WriteInteger(SectionParams, QStringLiteral("LastFormat"), FLastArcFormatUsed);
    ini->WriteInteger(SectionParams, QStringLiteral("LastLevel"), FLastLevelUsed);
    // Without this, entries beyond the present list would stay: after a cut from three to two, the
    // old Rec3 would load again.
    ini->EraseSection(SectionDest);
    for (int i = 0; i < std::min<int>(FHistory.size(), MaxHistory); ++i)
        ini->WriteString(SectionDest, QStringLiteral("Rec%1").arg(i + 1), FHistory[i]);
    try {
        ini->UpdateFile();
    } catch (const foundation::EIniFileError &) {
        // Remembered choices are a convenience: the archive is made anyway.
    }
}

// Answers nothing when there are no items or the dialog was cancelled. The dialog's public fields
// must be set before exec, since showEvent reads BaseFolder and EnabledCreateOneArcPerItem.
std::optional<TCompressionInfo> RunCreateArchiveDialog(const QStringList &Paths, const QString &PanelFolder,
                                                       QWidget *Parent)
{
    if (Paths.isEmpty())
        return std::nullopt;
    TformCreateArchive dialog(CurrentMachine(), foundation::IniFilePath, Parent);
    const QString folder = QDir::cleanPath(PanelFolder);
    const bool several = Paths.size() > 1;
    // The root folder has no name of its own, so its archive is called "archive".
    dialog.GroupedNameBody = QFileInfo(folder).fileName().isEmpty() ? QStringLiteral("archive")
                                                                      : QFileInfo(folder).fileName();
    dialog.BaseFolder = folder;
    dialog.SetDstPath(folder == u"/" ? folder : folder + u'/');
    // Several items share the folder's name: those from "/home/u/photos" give "photos.*". A single
    // item gives its own name, and cleanPath drops a trailing slash that would leave that name
    // empty.
    dialog.SetDstFilenameMask(several ? dialog.GroupedNameBody + QStringLiteral(".*")
                                      : QFileInfo(QDir::cleanPath(Paths.first())).fileName());
    dialog.SetFilter(QStringLiteral("*.*"));
    dialog.EnabledCreateOneArcPerItem = several;
    dialog.ForMultipleItems = several;
    dialog.ForAtLeastOneFolder =
        std::any_of(Paths.begin(), Paths.end(), [](const QString &Path) { return platform::IsFolderPath(Path); });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    TCompressionInfo info = dialog.CompressionInfo();
    if (!QDir::isAbsolutePath(info.DestMask))
        info.DestMask = folder + u'/' + info.DestMask;
    info.OriginalItems = Paths;
    return info;
}

} // namespace fileops
