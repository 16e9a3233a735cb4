/*
 * Reads skins from INI files and hands them to foundation's skin manager, which holds the loaded
 * skins; no list is kept here. ReadSkinFile turns a name and a table of colour keys into a skin
 * that is not yet registered. RegisterSkinFile adds that skin silently, while LoadSkinFromDisk
 * also asks before replacing one, makes it current and keeps a copy of the file in the skins
 * folder.
 */
#include "shell/uSkinFiles.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace shell {

QString frmMainSkinError = QStringLiteral("Not a correct skin file");
QString frmMainSkinAlreadyLoaded =
    QStringLiteral("A skin with the same name is already loaded.\nDo you want to overwrite it?");
// %1 is the skins folder, %2 the reason.
QString QMSkinNotCopied = QStringLiteral("The skin was loaded, but it could not be kept in \"%1\": %2");

namespace {

using foundation::TColor;
using foundation::TSkinComponent;
using foundation::TSkinState;

// Where each colour of the file goes in the skin, as the colour parts of
// the interface read it.
struct TSkinFileColor {
    const char *Key;
    TSkinComponent Component;
    TSkinState State;
    // Selects the field of the skin option that receives the colour: TextColor, Body.Color1 or
    // Borders.Color1.
    enum { Text, Body, Border } Source;
};
// Two keys may share a component and state, as SelectionText and Selection do, but no two rows
// fill the same field, so the order of the rows has no effect.
constexpr TSkinFileColor SkinFileColors[] = {
    {"Text", foundation::skncMenuBarItem, foundation::sknsNormal, TSkinFileColor::Text},
    {"Window", foundation::skncPanel, foundation::sknsNormal, TSkinFileColor::Body},
    {"SelectionText", foundation::skncMenuBarItem, foundation::sknsCheckedAndHotTrack, TSkinFileColor::Text},
    {"Selection", foundation::skncMenuBarItem, foundation::sknsCheckedAndHotTrack, TSkinFileColor::Body},
    {"CurrentText", foundation::skncMenuBarItem, foundation::sknsChecked, TSkinFileColor::Text},
    {"Current", foundation::skncMenuBarItem, foundation::sknsChecked, TSkinFileColor::Body},
    {"HotButtonText", foundation::skncButton, foundation::sknsHotTrack, TSkinFileColor::Text},
    {"ButtonFace", foundation::skncButton, foundation::sknsNormal, TSkinFileColor::Body},
    {"ButtonBorder", foundation::skncButton, foundation::sknsNormal, TSkinFileColor::Border},
    {"DisabledText", foundation::skncButton, foundation::sknsDisabled, TSkinFileColor::Text},
    {"Header", foundation::skncHeader, foundation::sknsNormal, TSkinFileColor::Body},
    {"HeaderText", foundation::skncHeader, foundation::sknsNormal, TSkinFileColor::Text},
};

// "$00BBGGRR" (or decimal) as stored colours are, or "#RRGGBB".
TColor ParseColor(const QString &Text)
{
    // Stored colours have red in the lowest byte, so the "#" form has its outer bytes swapped:
    // "#FF8000" becomes 0x0080FF. Text that cannot be read gives clNone, and so does the empty
    // text of a missing key.
    bool ok = false;
    const QString value = Text.trimmed();
    if (value.startsWith(u'#') && value.size() == 7) {
        const uint rgb = value.mid(1).toUInt(&ok, 16);
        return ok ? TColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)) : foundation::clNone;
    }
    // Parsed as 64 bits so that an eight-digit value keeps its size and fails the range test
    // instead of wrapping: "$80000005" is above 0xFFFFFF and gives clNone, as a negative decimal
    // does. "$0000FF" gives 255, pure red.
    const qint64 stored = value.startsWith(u'$') ? value.mid(1).toLongLong(&ok, 16) : value.toLongLong(&ok);
    return ok && stored >= 0 && stored <= 0xFFFFFF ? TColor(stored) : foundation::clNone;
}

bool Ask(const QString &Text)
{
    // Any answer other than Yes, such as closing the dialog, counts as No.
    return foundation::MessageDlgTask(Text, QString(), foundation::cbYes | foundation::cbNo, foundation::tdiQuestion)
           == foundation::mrYes;
}

} // namespace

QString SkinsFolder()
{
    // No separator is put in between, so DataFolder has to end with one.
    return foundation::DataFolder + QLatin1String("Skins/");
}

std::unique_ptr<foundation::TSkinOptions> ReadSkinFile(const QString &Path, QString &Error)
{
    // Error is written only when null is returned. Standard exceptions thrown while reading end
    // here as text for the caller.
    try {
        const foundation::TMemIniFile ini(Path);
        const QString name = ini.ReadString(QStringLiteral("Skin"), QStringLiteral("Name"), {}).trimmed();
        // The name is the one required entry; a file without any colours still gives a skin.
        if (name.isEmpty()) {
            Error = frmMainSkinError;
            return nullptr;
        }
        auto skin = std::make_unique<foundation::TSkinOptions>(name);
        for (const TSkinFileColor &entry : SkinFileColors) {
            const TColor color = ParseColor(ini.ReadString(QStringLiteral("Colors"), QLatin1String(entry.Key), {}));
            // A missing or unreadable colour leaves the value the new skin was created with, so
            // one bad entry does not reject the file.
            if (color == foundation::clNone)
                continue;
            foundation::TSkinOptionCategory &option = skin->Options(entry.Component, entry.State);
            if (entry.Source == TSkinFileColor::Text)
                option.TextColor = color;
            else if (entry.Source == TSkinFileColor::Body)
                option.Body.Color1 = color;
            else
                option.Borders.Color1 = color;
        }
        return skin;
    } catch (const std::exception &error) {
        Error = frmMainSkinError + QLatin1String(": ") + QString::fromUtf8(error.what());
        return nullptr;
    }
}

QStringList OrderedSkinNames()
{
    QStringList names = foundation::SkinManager().SkinNames();
    // Blue, Dark, Red becomes Dark, Blue, Red; without a "Dark" the order is unchanged.
    if (names.removeOne(QStringLiteral("Dark")))
        names.prepend(QStringLiteral("Dark"));
    return names;
}

QString LoadSkinFromDisk(const QString &Path)
{
    QString error;
    std::unique_ptr<foundation::TSkinOptions> skin = ReadSkinFile(Path, error);
    // A file that names no skin is no skin: nothing is added or copied.
    if (!skin) {
        foundation::ShowErrorMessage(nullptr, QFileInfo(Path).fileName() + u'\n' + error);
        return {};
    }
    foundation::TSkinManager &manager = foundation::SkinManager();
    // Copied now because the skin is moved into the manager below, and the name is still needed to
    // select and return it.
    const QString name = skin->SkinName;
    // The question appears only for a name already loaded. On No the skin just read is discarded.
    if (manager.SkinNames().contains(name) && !Ask(frmMainSkinAlreadyLoaded)) {
        manager.SetSkin(name);
        return name;
    }
    manager.AddSkin(std::move(skin));
    manager.SetSkin(name);
    const QString target = SkinsFolder() + QFileInfo(Path).fileName();
    // Absolute paths are compared, so a relative path to a file already in the skins folder is
    // recognised. QFile::copy never overwrites, so without the existence test a file already there
    // would be reported as a failed copy.
    if (QFileInfo(Path).absoluteFilePath() == QFileInfo(target).absoluteFilePath() || QFile::exists(target))
        return name;
    QFile source(Path);
    // mkpath also succeeds when the folder exists. A failure here or in the copy is only reported:
    // the skin is already current, and its name is still returned.
    if (!QDir().mkpath(SkinsFolder()))
        foundation::ShowErrorMessage(nullptr, QMSkinNotCopied.arg(SkinsFolder(), QStringLiteral("the folder cannot be made")));
    else if (!source.copy(target))
        foundation::ShowErrorMessage(nullptr, QMSkinNotCopied.arg(SkinsFolder(), source.errorString()));
    return name;
}

void RegisterSkinFile(const QString &Path)
{
    // The reason for a refusal is dropped, so a bad file shows no message, and the current skin is
    // not switched.
    QString error;
    if (std::unique_ptr<foundation::TSkinOptions> skin = ReadSkinFile(Path, error))
        foundation::SkinManager().AddSkin(std::move(skin));
}

} // namespace shell
