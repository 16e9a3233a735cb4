/*
 * Keeps an ordered list of favourite places, each entry owning its identifier list beside an
 * alias, a comment and texts worked out from the place, and stores it in one section of a settings
 * file. Additions that may collide go through AddFav, which asks before replacing, while loading
 * and the defaults append directly. Reads by index pass through Item, which answers null outside
 * the list. The sort order ties the rest together: moving an entry makes it manual, sorting then
 * does nothing, and saving records it. Neither adding nor loading sorts, so a caller wanting
 * sorted entries calls SortList afterwards.
 */
#include "shell/clsQMFavList.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uIniFiles.h"
#include "panels/frmLVControler.h"
#include "platform/FileNameCodec.h"

#include <QCollator>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace shell {

// AddFav puts the alias in place of %s, so a changed text has to keep that mark.
QString QMFavCreateCollision = QStringLiteral("%s\nalready exists!\nDo you want to overwrite?");
QString QMNoFavorites = QStringLiteral("There are no favorites to show");

namespace {

// Stored identifier texts are cut into chunks of this many characters.
constexpr int PIDLChunkLength = 1024;
const QLatin1String ManualOrderKey("ManualOrder");

// Entries count from 0 and chunks from 1: the second chunk of the first entry is PIDL0-2.
QString ChunkKey(int Index, int Chunk)
{
    return QStringLiteral("PIDL%1-%2").arg(Index).arg(Chunk);
}

// A folder name may hold line breaks; stored as they are they would end the
// line in the settings file and add keys of their own.
QString OneLine(QString Text)
{
    Text.replace(u'\r', u' ').replace(u'\n', u' ');
    return Text;
}

// Compares as SortList does, by the locale's collation without regard to case, so aliases that
// match here also sort as equal.
bool SameAlias(const QString &First, const QString &Second)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(First, Second) == 0;
}

} // namespace

// The pointer leads into the list itself, so it must not be kept across an addition, a removal or
// a reordering.
const TFavItem *TQMFavList::Item(int Index) const
{
    return Index >= 0 && Index < Count() ? &FItems[size_t(Index)] : nullptr;
}

int TQMFavList::IndexOfAlias(const QString &Alias) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameAlias(FItems[size_t(i)].Alias, Alias))
            return i;
    return -1;
}

bool TQMFavList::AddFav(PCItemIDList FullPidl, const QString &Comment, const QString &Alias)
{
    if (!FullPidl)
        return false;
    // The alias is settled here just as AppendFav would settle it, so that the collision test sees
    // the text that will be stored.
    const QString alias = OneLine(Alias.trimmed().isEmpty() ? foundation::GetPIDLDisplayName(FullPidl) : Alias);
    if (const int existing = IndexOfAlias(alias); existing >= 0) {
        QString question = QMFavCreateCollision;
        question.replace(QLatin1String("%s"), alias);
        // Any answer but Yes leaves the list as it was.
        if (foundation::MessageDlgRemember(QStringLiteral("Fav_CreateCollision"), question,
                                           panels::QMMsgRememberChoice, foundation::cbYes | foundation::cbNo,
                                           foundation::tdiWarning)
            != foundation::mrYes)
            return false;
        // The replacement goes to the end of the list, not to the position of the entry it
        // replaces.
        DeleteFavItem(existing);
    }
    AppendFav(FullPidl, Comment, alias);
    return true;
}

void TQMFavList::AppendFav(PCItemIDList FullPidl, const QString &Comment, const QString &Alias)
{
    TFavItem item;
    // The entry holds its own clone, so the caller keeps ownership of FullPidl.
    item.FullPIDL = platform::ILCloneUnique(FullPidl);
    item.Alias = OneLine(Alias.trimmed().isEmpty() ? foundation::GetPIDLDisplayName(FullPidl) : Alias);
    item.Comment = OneLine(Comment);
    // Path and display name are taken once, when the entry is made. They are not saved; loading
    // works them out again from the identifier list.
    item.Path = foundation::PIDLToParsingName(FullPidl);
    item.DisplayName = foundation::GetPIDLDisplayName(FullPidl);
    FItems.push_back(std::move(item));
}

// An empty alias is ignored, as is an index outside the list. No other entry is checked for the
// same alias and the list is not sorted again; both are left to the caller.
void TQMFavList::SetAlias(int Index, const QString &Alias)
{
    if (Item(Index) && !Alias.isEmpty())
        FItems[size_t(Index)].Alias = OneLine(Alias);
}

// Unlike an alias, a comment may be set to empty, which clears it.
void TQMFavList::SetComment(int Index, const QString &Comment)
{
    if (Item(Index))
        FItems[size_t(Index)].Comment = OneLine(Comment);
}

void TQMFavList::DeleteFavItem(int Index)
{
    if (Item(Index))
        FItems.erase(FItems.begin() + Index);
}

QString TQMFavList::GetAlias(int Index) const
{
    const TFavItem *item = Item(Index);
    return item ? item->Alias : QString();
}

QString TQMFavList::GetComment(int Index) const
{
    const TFavItem *item = Item(Index);
    return item ? item->Comment : QString();
}

QString TQMFavList::GetDisplayName(int Index) const
{
    const TFavItem *item = Item(Index);
    return item ? item->DisplayName : QString();
}

QString TQMFavList::GetPath(int Index) const
{
    const TFavItem *item = Item(Index);
    return item ? item->Path : QString();
}

platform::UniqueIDList TQMFavList::GetPIDL(int Index) const
{
    const TFavItem *item = Item(Index);
    // The caller owns the clone, which stays valid when the entry is deleted; null means there is
    // no such entry.
    return item ? platform::ILCloneUnique(item->FullPIDL.get()) : nullptr;
}

QString TQMFavList::GetHint(int Index) const
{
    const TFavItem *item = Item(Index);
    if (!item)
        return {};
    // A file system place shows its path, as in "Work - reports (C:\Work)"; other places show
    // their display name instead.
    const QString where = foundation::IsFileSystemPIDL(item->FullPIDL.get()) ? item->Path : item->DisplayName;
    return item->Alias + QLatin1String(" - ") + item->Comment + QLatin1String(" (") + where + u')';
}

bool TQMFavList::IsValid(int Index) const
{
    const TFavItem *item = Item(Index);
    return item && foundation::IsPathPIDL(item->FullPIDL.get());
}

// To is the index the entry has after the move. With A B C D, moving 0 to 2 gives B C A D, and
// moving 2 to 0 gives C A B D.
bool TQMFavList::MoveFav(int From, int To)
{
    if (From < 0 || From >= Count() || To < 0 || To >= Count())
        return false;
    const auto from = FItems.begin() + From;
    const auto to = FItems.begin() + To;
    if (From < To)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    // Without this the next SortList would undo the move. It is set even when From equals To.
    FSortOrder = soManual;
    return true;
}

void TQMFavList::SortList()
{
    if (FSortOrder == soManual)
        return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const bool descending = FSortOrder == soDescending;
    // Descending turns the comparison round instead of reversing the result, so entries with equal
    // aliases keep their relative order in both directions.
    std::stable_sort(FItems.begin(), FItems.end(), [&](const TFavItem &A, const TFavItem &B) {
        const int order = collator.compare(A.Alias, B.Alias);
        return descending ? order > 0 : order < 0;
    });
}

void TQMFavList::LoadFromIni(const QString &IniPath, const QString &IniSection)
{
    const bool fileExists = QFile::exists(IniPath);
    FItems.clear();
    try {
        const foundation::TMemIniFile ini(IniPath);
        Visible = ini.ReadBool(IniSection, QStringLiteral("Visible"), true);
        // The file only tells whether the order is manual. Without the mark, an ascending or
        // descending choice already set stays, and a manual one falls back to ascending.
        if (ini.ReadBool(IniSection, ManualOrderKey, false))
            FSortOrder = soManual;
        else if (FSortOrder == soManual)
            FSortOrder = soAscending;
        // Entries must be numbered without gaps: with PIDL0-1, PIDL1-1 and PIDL3-1 stored, only
        // the first two load. Chunks within an entry end at the first missing one in the same way.
        for (int i = 0;; ++i) {
            QString text;
            for (int chunk = 1;; ++chunk) {
                const QString part = ini.ReadString(IniSection, ChunkKey(i, chunk), {});
                if (part.isEmpty())
                    break;
                text += part;
            }
            if (text.isEmpty())
                break;
            try {
                const platform::UniqueIDList pidl(foundation::StringToPIDL(platform::TextToFileName(text)));
                // Stored favourites are taken as they are: two of the same
                // alias both stay, and nothing is asked before the window exists.
                AppendFav(pidl.get(), ini.ReadString(IniSection, QStringLiteral("Comment%1").arg(i), {}),
                       ini.ReadString(IniSection, QStringLiteral("Alias%1").arg(i), {}));
            } catch (const platform::EConvertError &) {
                // An entry damaged by hand names no place; the others still load.
            }
        }
    } catch (const foundation::EIniFileError &) {
        // An unreadable file gives an empty list; saving will not touch it
        // until the user changes the favourites.
        return;
    }
    // Defaults are only for a missing file. An existing file without entries gives an empty list,
    // so favourites the user removed do not come back as defaults.
    if (!fileExists && FItems.empty())
        AddDefaults();
}

// The desktop, then the user's documents, pictures, music and videos folders
// where they exist.
void TQMFavList::AddDefaults()
{
    // The empty alias makes AppendFav use the place's display name.
    AppendFav(foundation::DesktopPIDL, {}, {});
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::PicturesLocation,
                                QStandardPaths::MusicLocation, QStandardPaths::MoviesLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        if (path.isEmpty() || !QFile::exists(path))
            continue;
        try {
            const platform::UniqueIDList pidl(foundation::PathToPIDL(path));
            AppendFav(pidl.get(), {}, {});
        } catch (const std::exception &) {
            // A folder that vanished meanwhile is simply no default.
        }
    }
}

// False comes back with the reason, both when the file cannot be opened for update and when an ini
// error is thrown while writing. ErrorMessage may be null.
bool TQMFavList::SaveToIni(const QString &IniPath, const QString &IniSection, QString *ErrorMessage) const
{
    QString reason;
    try {
        const std::unique_ptr<foundation::TMemIniFile> ini = foundation::TMemIniFile::OpenForUpdate(IniPath, 5000, &reason);
        if (!ini) {
            if (ErrorMessage)
                *ErrorMessage = reason;
            return false;
        }
        // A file edited by hand may hold the section twice: the favourites
        // written here must be the ones that load.
        while (ini->SectionExists(IniSection))
            ini->EraseSection(IniSection);
        ini->WriteBool(IniSection, QStringLiteral("Visible"), Visible);
        // Written only for a hand-made order: a sorted list's section stays
        // as it always was.
        if (FSortOrder == soManual)
            ini->WriteBool(IniSection, ManualOrderKey, true);
        // Numbering restarts from 0 without gaps, as LoadFromIni needs. Since the section was
        // erased above, nothing of a longer earlier list remains behind the last entry.
        for (int i = 0; i < Count(); ++i) {
            const QString text = QString::fromLocal8Bit(foundation::PIDLToString(FItems[size_t(i)].FullPIDL.get()));
            // A text of 2500 characters becomes three chunks of 1024, 1024 and 452, which loading
            // joins in the same order.
            for (int chunk = 0; chunk * PIDLChunkLength < text.size(); ++chunk)
                ini->WriteString(IniSection, ChunkKey(i, chunk + 1), text.mid(chunk * PIDLChunkLength, PIDLChunkLength));
            ini->WriteString(IniSection, QStringLiteral("Comment%1").arg(i), FItems[size_t(i)].Comment);
            ini->WriteString(IniSection, QStringLiteral("Alias%1").arg(i), FItems[size_t(i)].Alias);
        }
        ini->UpdateFile();
        return true;
    } catch (const foundation::EIniFileError &error) {
        if (ErrorMessage)
            *ErrorMessage = QString::fromUtf8(error.what());
        return false;
    }
}

} // namespace shell
