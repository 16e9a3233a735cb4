#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The application chooser: the installed applications (the desktop entries
// of the data folders) with a check box each; those already on the
// launcher bar are checked and stay so, and OK adds the newly checked ones
// to the bar. A program picked with Browse joins the list at its end.
namespace shell {

class TAppBar;
struct TDesktopEntry;

extern QString frmChooseAppExplanation;

class TfrmChooseApp : public QDialog {
    Q_OBJECT
public:
    TfrmChooseApp(TAppBar &Bar, QWidget *Parent);

    // Where the applications are looked for; the XDG data folders unless
    // set before the first showing.
    QStringList DataFolders;

    QTreeWidget *Tree() const { return FTree; }
    // Gathers the rows again (Restore); rows added with Browse go.
    void Restore();
    // The installed applications are listed (they are read on a worker).
    bool Gathered() const { return FGathered; }
    // Appends a program file as a checked row, as Browse does.
    void AddProgram(const QString &Path);

protected:
    void showEvent(QShowEvent *Event) override;
    void accept() override;

private:
    void Gather();
    void FillRows(const QList<TDesktopEntry> &Applications);
    void Preselect();
    void ItemChanged(QTreeWidgetItem *Item, int Column);
    void SelectAll();
    void Browse();
    QTreeWidgetItem *NewRow(const QString &Name, const QString &CommandLine, const QString &Path, const QIcon &Icon);

    TAppBar &FBar;
    QLabel *FExplanation = nullptr;
    QTreeWidget *FTree = nullptr;
    bool FInitialized = false;
    bool FGathered = false;
    int FGeneration = 0;
    bool FSettingChecks = false;
};

} // namespace shell
