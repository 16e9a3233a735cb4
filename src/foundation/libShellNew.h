#pragma once

#include <QList>
#include <QString>

#include <functional>

class QComboBox;
class QMenu;

// The "New" list of the panels, the main window and the create-item dialog:
// a simple file, a folder, a link, and one entry per file of the user's
// templates folder. It also creates a new item of a chosen kind in a folder
// under a free name, never replacing anything that exists.
namespace foundation {

// How an entry's file is made. Only copies of template files exist here;
// the other modes have no source on this system.
enum TCreationMode { cmUnknown, cmNullFile, cmFileName, cmCommand, cmDataData, cmDataString };

struct TFileNew {
    // With its dot; empty for a template without a suffix.
    QString Extension;
    // The type's description, as the MIME database words it.
    QString FileType;
    // Theme icon name of the type.
    QString IconName;
    TCreationMode CreationMode = cmUnknown;
    // The template's full path.
    QString CreationMedium;
};

// Item kinds; 0 and up index ShellNewEntries.
constexpr int snSimpleFile = -3;
constexpr int snFolder = -2;
constexpr int snShortcut = -1;
// The tag of the separator between the fixed items and the entries.
constexpr int snSeparatorTag = 99999;

// Language texts; the language module replaces them at start-up.
extern QString QMCommSimpleFile;
extern QString QMCommFolder;
extern QString QMCommShortcut;
extern QString QMNewItemDefaultFile;
extern QString QMNewItemDefaultFolder;
extern QString QMNewItemDefaultEntry;
extern QString QMErrNewItemName;
extern QString QMErrNewItemTemplate;
extern QString QMErrNewItemCreate;
extern QString QMErrNewItemExists;

// Filled once per process by LoadShellNewEntries, in name order.
extern QList<TFileNew> ShellNewEntries;
extern bool ShellNewLoaded;

// The user's templates folder (XDG_TEMPLATES_DIR, else ~/Templates).
QString ShellNewTemplatesFolder();
// The entries of one templates folder, one per readable regular file, in
// name order; none for the home folder itself.
QList<TFileNew> ReadShellNewEntries(const QString &Folder);
// Reads the templates folder once; later calls do nothing.
void LoadShellNewEntries();
// Clears Menu and fills it: the three fixed kinds, a separator, the
// entries ("<type> [<ext>]"). Each action's data is its kind; a click calls
// OnClick with it.
bool FillShellNewSubmenu(QMenu *Menu, const std::function<void(int Kind)> &OnClick);
// The same captions and icons in a combo box, without the separator; the
// item data is the kind.
bool FillShellNewCombo(QComboBox *Combo);
// The caption of an entry in the menu and the combo box.
QString ShellNewCaption(const TFileNew &Entry);

// Asks for the target of a new link; empty when none was chosen. Tests
// replace it.
extern std::function<QString()> AskShortcutTarget;

// Creates an item of Kind in Folder. Its base name is Name, or the kind's
// default; a template's suffix is added unless Name ends with it. The first
// free name is taken: "base.ext", then "base (2).ext", "base (3).ext"...
// created exclusively, so nothing that exists or appears meanwhile is
// replaced. NewPath is the created path; on failure it is empty, Error says
// what and why, and nothing is left behind. A link asks AskShortcutTarget
// and is named after the target; no answer creates nothing and is no
// error.
bool CreateShellNewItem(int Kind, const QString &Folder, QString &NewPath, const QString &Name, QString &Error);
// Creates an item of Kind under exactly Path: Source is the template copied
// (kinds 0 and up) or the link's target. An item already there is an error
// and stays as it is; on failure Error says what and why, and nothing is
// left behind.
bool CreateShellNewItemAt(int Kind, const QString &Path, const QString &Source, QString &Error);

} // namespace foundation
