#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace foundation {
class TSkinOptions;
}

// Skins kept in files of our own: an INI file whose [Skin] section names
// the skin, with the interface colours in [Colors] ("$00BBGGRR" as the
// settings keep colours, or "#RRGGBB"). A skin loaded from disk is copied
// into the data folder's "Skins" folder, from where every process role
// registers it at its start.
namespace shell {

extern QString frmMainSkinError;
extern QString frmMainSkinAlreadyLoaded;
extern QString QMSkinNotCopied;

// The skin of the file; none, with the reason, when the file has no skin
// name.
std::unique_ptr<foundation::TSkinOptions> ReadSkinFile(const QString &Path, QString &Error);

// "Dark" first, the others in the manager's order.
QStringList OrderedSkinNames();

// Loads a skin file the user picked: a name already loaded asks whether to
// replace it (No switches to the loaded one and copies nothing); a file
// without a name is refused. The skin becomes current and the file is
// copied into the skins folder unless a file of its name is there.
// Answers the name of the skin in force afterwards, empty when nothing
// changed.
QString LoadSkinFromDisk(const QString &Path);

// Registers the skin of one file of a skins folder; a file that is no skin
// is passed over. Every process role hands it to foundation's skin-file
// loading at start.
void RegisterSkinFile(const QString &Path);

QString SkinsFolder();

} // namespace shell
