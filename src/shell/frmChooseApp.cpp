/*
 * Lists the installed applications with check boxes and appends the newly checked ones to the bar
 * on OK. The first showing starts Gather, whose worker reads the data folders; FillRows then
 * builds the rows and Preselect checks those already on the bar, which is all a later showing
 * does. Browse adds a single program as a row of its own. FSettingChecks is raised while code
 * changes rows, so that ItemChanged reacts only to the user, and PreselectedRole marks the rows
 * that accept must not append again.
 */
#include "shell/frmChooseApp.h"

#include "foundation/libQMPIDLFcts.h"
#include "shell/uAppBar.h"
#include "shell/uDesktopEntries.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace shell {

QString frmChooseAppExplanation =
    QStringLiteral("The list below contains the installed software on your system. You can check applications "
                   "that you want to appear in the Application Bar. Applications already on the bar are checked; "
                   "to remove one, use the bar's menu or its settings.");

namespace {

// Holds, on the name column, whether Preselect found the row on the bar. A row that has no value
// yet reads as false.
constexpr int PreselectedRole = Qt::UserRole + 1;
constexpr int ColumnName = 0;
constexpr int ColumnCommand = 1;
constexpr int ColumnPath = 2;

// A path that cannot be turned into an ID list gives null instead of an exception: Preselect takes
// such a row as not on the bar, and accept passes over it.
platform::UniqueIDList PIDLOfPath(const QString &Path)
{
    try {
        return platform::UniqueIDList(foundation::PathToPIDL(Path));
    } catch (const std::exception &) {
        return nullptr;
    }
}

} // namespace

// Bar is kept by reference and has to outlive the dialog.
TfrmChooseApp::TfrmChooseApp(TAppBar &Bar, QWidget *Parent)
    : QDialog(Parent)
    , FBar(Bar)
{
    setObjectName(QStringLiteral("frmChooseApp"));
    setWindowTitle(QStringLiteral("Choose applications"));
    auto *layout = new QVBoxLayout(this);
    FExplanation = new QLabel(frmChooseAppExplanation, this);
    FExplanation->setObjectName(QStringLiteral("lblExplanation"));
    FExplanation->setWordWrap(true);
    layout->addWidget(FExplanation);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("VT"));
    FTree->setRootIsDecorated(false);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTree->setHeaderLabels({QStringLiteral("Application"), QStringLiteral("Command Line"),
                            QStringLiteral("Application Path")});
    FTree->header()->resizeSection(ColumnName, 250);
    FTree->header()->resizeSection(ColumnCommand, 350);
    layout->addWidget(FTree, 1);
    auto *buttons = new QDialogButtonBox(this);
    const auto add = [&](const char *Name, const QString &Text, QDialogButtonBox::ButtonRole Role) {
        QPushButton *button = buttons->addButton(Text, Role);
        button->setObjectName(QLatin1String(Name));
        return button;
    };
    QPushButton *ok = add("btnOK", QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    // Buttons with ActionRole raise neither accepted nor rejected, so Browse, Restore and Select
    // all leave the dialog open.
    connect(add("btnBrowse", QStringLiteral("&Browse"), QDialogButtonBox::ActionRole), &QPushButton::clicked, this,
            &TfrmChooseApp::Browse);
    connect(add("btnRestore", QStringLiteral("&Restore"), QDialogButtonBox::ActionRole), &QPushButton::clicked, this,
            &TfrmChooseApp::Restore);
    connect(add("btnSelectAll", QStringLiteral("&Select all"), QDialogButtonBox::ActionRole), &QPushButton::clicked,
            this, &TfrmChooseApp::SelectAll);
    add("btnCancel", QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmChooseApp::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmChooseApp::reject);
    layout->addWidget(buttons);
    connect(FTree, &QTreeWidget::itemChanged, this, &TfrmChooseApp::ItemChanged);
    resize(900, 560);
}

void TfrmChooseApp::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // The bar may have changed while the dialog was hidden, so a later showing compares the
    // existing rows with it again instead of reading the folders anew.
    if (!FInitialized)
        Gather();
    else
        Preselect();
}

// The row belongs to no tree yet, so setting it up raises no itemChanged; the tree takes ownership
// when the caller inserts it. The check box appears only because a check state is set.
QTreeWidgetItem *TfrmChooseApp::NewRow(const QString &Name, const QString &CommandLine, const QString &Path,
                                       const QIcon &Icon)
{
    auto *row = new QTreeWidgetItem(QStringList{Name, CommandLine, Path});
    row->setIcon(ColumnName, Icon);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(ColumnName, Qt::Unchecked);
    return row;
}

// The data folders are read on a worker; the rows come when it is done,
// before any added with Browse meanwhile. A later gathering outdates an
// earlier one.
void TfrmChooseApp::Gather()
{
    FSettingChecks = true;
    FTree->clear();
    FSettingChecks = false;
    FInitialized = true;
    FGathered = false;
    // If Restore starts generation 2 while generation 1 is still reading, the result of 1 finds
    // FGeneration at 2 and is dropped.
    const int generation = ++FGeneration;
    auto *watcher = new QFutureWatcher<QList<TDesktopEntry>>(this);
    // Connected before setFuture, so a worker that ends quickly is not missed. The slot runs on
    // the GUI thread, where rows may be touched.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == FGeneration)
            FillRows(watcher->result());
    });
    // The folder list is settled here and copied into the lambda, so the worker uses no member of
    // the dialog.
    const QStringList folders = DataFolders.isEmpty() ? ApplicationDataFolders() : DataFolders;
    watcher->setFuture(QtConcurrent::run([folders] { return InstalledApplications(folders); }));
}

// The rows are built first and inserted in one step at the top. Their checks are settled only by
// Preselect, which therefore has to come last.
void TfrmChooseApp::FillRows(const QList<TDesktopEntry> &Applications)
{
    FSettingChecks = true;
    QList<QTreeWidgetItem *> rows;
    for (const TDesktopEntry &application : Applications)
        rows << NewRow(application.Name, application.Exec, application.FilePath, IconOfSource(application.Icon, 0));
    FTree->insertTopLevelItems(0, rows);
    FSettingChecks = false;
    FGathered = true;
    Preselect();
}

void TfrmChooseApp::Preselect()
{
    // Without the flag, marking an unchecked row as being on the bar would reach ItemChanged,
    // which would take it for the user's unchecking and beep.
    FSettingChecks = true;
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = FTree->topLevelItem(i);
        const platform::UniqueIDList pidl = PIDLOfPath(row->text(ColumnPath));
        const bool onBar = pidl && FBar.IsAlreadyInAppBar(pidl.get());
        row->setData(ColumnName, PreselectedRole, onBar);
        row->setCheckState(ColumnName, onBar ? Qt::Checked : Qt::Unchecked);
    }
    FSettingChecks = false;
}

// What is on the bar already leaves it through the bar's own commands.
void TfrmChooseApp::ItemChanged(QTreeWidgetItem *Item, int Column)
{
    if (FSettingChecks || Column != ColumnName)
        return;
    // Unchecking a row that is on the bar is undone with a beep; rows not on the bar can be
    // switched freely.
    if (Item->data(ColumnName, PreselectedRole).toBool() && Item->checkState(ColumnName) != Qt::Checked) {
        FSettingChecks = true;
        Item->setCheckState(ColumnName, Qt::Checked);
        FSettingChecks = false;
        QApplication::beep();
    }
}

// Needs no FSettingChecks, since ItemChanged objects only to unchecking. Rows already on the bar
// are checked too, but accept still skips them.
void TfrmChooseApp::SelectAll()
{
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
        FTree->topLevelItem(i)->setCheckState(ColumnName, Qt::Checked);
}

// Gathering clears the tree first, so rows added with Browse and checks made by the user are lost.
void TfrmChooseApp::Restore()
{
    Gather();
}

// A folder or a missing file is ignored without a message. The path serves as both command line
// and application path, and accept finds the program by the latter.
void TfrmChooseApp::AddProgram(const QString &Path)
{
    if (!QFileInfo(Path).isFile())
        return;
    QTreeWidgetItem *row =
        NewRow(QFileInfo(Path).fileName(), Path, Path, IconOfSource(ResolveIconLocation(Path), 0));
    FTree->addTopLevelItem(row);
    row->setCheckState(ColumnName, Qt::Checked);
    FTree->setCurrentItem(row);
    FTree->scrollToItem(row);
}

void TfrmChooseApp::Browse()
{
    // The file dialog runs its own event loop, in which this dialog may be destroyed; self is then
    // null and AddProgram is not called. Cancelling gives an empty name.
    const QPointer<TfrmChooseApp> self(this);
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Select a file"), QStringLiteral("/usr/bin"));
    if (self && !file.isEmpty())
        AddProgram(file);
}

// Appends only rows that are checked and were not on the bar at the last Preselect. The next
// showing runs Preselect again, so what was appended here is then marked and not added twice.
void TfrmChooseApp::accept()
{
    for (int i = 0; i < FTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = FTree->topLevelItem(i);
        if (row->checkState(ColumnName) != Qt::Checked || row->data(ColumnName, PreselectedRole).toBool())
            continue;
        const platform::UniqueIDList pidl = PIDLOfPath(row->text(ColumnPath));
        if (pidl)
            FBar.AppendAppToBar(pidl.get(), true);
    }
    QDialog::accept();
}

} // namespace shell
