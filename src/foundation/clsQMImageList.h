#pragma once

#include "platform/ItemIDList.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QIcon;

namespace foundation {

enum TImgListStyle { ilsSmall, ilsLarge, ilsExtraLarge, ilsJumbo };

// Icon edge in pixels of each style: 16, 32, 48, 256.
int ImgListStyleSize(TImgListStyle Style);

// The process's system image list: one index per freedesktop icon name,
// stable for the life of the process. Usable from any thread; the pictures
// themselves come from the icon theme, which only the GUI thread may touch,
// so a worker asking for a picture not drawn yet waits for the GUI thread
// (or gets the built-in drawing when its thread is asked to stop).
int SystemImageIndexOfIconName(const QString &IconName);
// The index of the first name, the others drawn in its place when the icon
// theme lacks it (the namespace's icon names, most specific first); -1 for
// no name.
int SystemImageIndexOfIconNames(const QStringList &IconNames);
// An entry of the program's own whose pictures are Picture fitted to each
// size asked; the name keeps it apart from theme icons and other entries of
// the program. The same name answers the same index, with the first picture.
int SystemImageIndexOfPicture(const QString &Name, const QImage &Picture);
QString SystemImageIconName(int Index);
int SystemImageCount();
// The picture of an index at Size x Size pixels; null for an unknown index.
QImage SystemImageOfIndex(int Index, int Size);
// Icon index of a file-system path (raw bytes): folders by their open
// state, files by their content type, missing files by their name alone.
int SystemImageIndexOfPath(const QByteArray &RawPath, bool Open = false);
// Icon index of an item known by its name alone (inside an archive, on a
// server): folders by their open state, files by the type their name's
// extension gives. No file is looked at.
int SystemImageIndexOfName(const QString &Name, bool Folder, bool Open = false);

// Overlays are emblems drawn over an icon, numbered from 0 as the views
// address them: 0 the shared emblem, 1 the link emblem.
// The overlay number of an emblem name; -1 when it is none of them.
int SystemOverlayOfIconName(const QString &EmblemName);
// The system image index of an overlay's emblem; -1 for an unknown number.
int SystemImageIndexOfOverlay(int Overlay);

// A special folder id, for the ExtractIcon form that takes one.
struct TCSIDL {
    int Value;
};

// An image list: either a view of the shared system image list at one size,
// or a private list of pictures of one size that its owner fills.
class TQMImageList {
public:
    TQMImageList(bool aSystem, TImgListStyle imgStyle);

    // Registers the standard icons in the system image list; nothing for a
    // private list.
    void InitInstanceImageList();
    void Clear();
    // A private list takes the new size and is emptied.
    void SetSize(int AWidth, int AHeight);

    int Count() const;
    QImage Image(int Index) const;

    int GetSystemIconIndex(const QByteArray &RawPath) const;
    int GetSystemIconIndex(const QString &Path) const;
    // The icon of the item an absolute list names, as the namespace gives it
    // (virtual folders included); -1 for a null list.
    int GetSystemIconIndex(PCItemIDList PIDL) const;
    // The system entry drawn at this list's size; false for an unknown index.
    bool ExtractIcon(int Index, QImage &Icon) const;
    bool ExtractIcon(PCItemIDList PIDL, QImage &Icon) const;
    // The icon of a special folder (trash, computer, home ...); false when
    // the folder has no counterpart here.
    bool ExtractIcon(TCSIDL Folder, QImage &Icon) const;
    // Raises std::runtime_error when the path does not exist.
    bool ExtractIcon(const QString &Path, QImage &Icon) const;
    // ExtractIcon of the list for a system list; false (Icon untouched) for a
    // private one.
    bool ExtractHIcon(PCItemIDList PIDL, QImage &Icon) const;
    // System list: appends the entry to the private Target and answers the
    // new index, -1 when there is no such entry. Private list: 0.
    int CopyFromSysToImgList(int Index, TQMImageList &Target) const;
    int CopyFromSysToImgList(const QString &Path, TQMImageList &Target) const;
    // Appends the system entry as Source's size has it, stretched to this
    // list's size; the new index.
    int StretchCopyFromQMImgl(int Index, const TQMImageList &Source);
    int StretchCopyFromQMImgl(PCItemIDList PIDL, const TQMImageList &Source);
    int StretchCopyFromQMImgl(const QString &Path, const TQMImageList &Source);
    // A glyph centred on the window colour; an icon (GUI thread only) or an
    // icon file scaled to the list's size. The new index, -1 on failure.
    int InsertGlyphInImgl(const QImage &Bitmap);
    int InsertGlyphInImgl(const QIcon &Icon);
    int InsertGlyphInImgl(const QString &aFileIconShortPath);
    // Icons of a file: an .ico or .cur file holds one, a .desktop file the
    // one its Icon key names, anything else none. Small lists take the 16
    // pixel form, large lists the 32 pixel one; extra-large and jumbo lists
    // answer -1.
    int ExtractIconFromFile(const QString &FileName, int IconNumber, TQMImageList &Target) const;
    void ExtractAllIconsFromFile(const QString &FileName, TQMImageList &Target) const;
    QImage ExtractHIconFromFile(const QString &FileName, int IconNumber) const;

    TImgListStyle ImagelistStyle() const { return FImagelistStyle; }
    bool SystemImgLst() const { return FSystemImgList; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

private:
    int Append(const QImage &Picture);

    bool FSystemImgList;
    int FWidth;
    int FHeight;
    QList<QImage> FImages;
    TImgListStyle FImagelistStyle;
};

TQMImageList &SmallSysImageList();
TQMImageList &LargeSysImageList();
TQMImageList &ExtraLargeSysImageList();
TQMImageList &JumboSysImageList();

// Start-up step: makes the icon theme reachable and creates the four shared
// lists, small first. FinalizeQMImageLists frees them and their pictures.
void InitQMImageLists();
void FinalizeQMImageLists();

} // namespace foundation
