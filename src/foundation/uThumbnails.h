#pragma once

#include "foundation/libQMPIDLFcts.h"
#include "foundation/uThumbRequestFormats.h"

#include <QIcon>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>

// The thumbnail of one item, tried from its sources in a fixed, configurable
// order: the thumbnail plug-ins, the shell's thumbnails (the desktop's
// thumbnail cache and decoders), and our own loaders (SVG, QOI, the preview
// of drawing files, the picture readers). Also the icon conversions of the
// system image lists, the elevation shield and the desktop work area.
namespace foundation {

// Order of the sources after the plug-ins: 0 shell first, 1 own loaders
// first, 2 own loaders only (the shell is asked only when an icon will do).
// Set on the GUI thread before thumbnails are requested.
extern std::atomic<quint8> ThumbExtractOrder;
// Extensions (lower case, no dot, sorted) of the picture formats our
// readers know by name, and of those they know by content. Built on first
// use, from any thread: asking every image plug-in costs start-up time that
// only a thumbnail needs.
const QStringList &PictureExtensions();
const QStringList &WICExtensions();
// The elevation shield at small-icon size, made by InitShieldIcon; null
// before that and when the theme has none.
extern QIcon ShieldIcon;
extern QImage ShieldIconPNG;

// The item's parsing name, then GetItemThumbnail.
bool GetPIDLThumbnail(PCItemIDList id, TThumbRequestFormats &thumb);
// Fills thumb from the first source that answers; thumb's box (Width x
// Height) is the size asked for. When thumb.AllowIcon, the file's icon is
// the last resort and AllowIcon is left False unless the icon was needed.
// id may be null: the shell is then asked by path. Worker thread.
bool GetItemThumbnail(PCItemIDList id, const QString &path, TThumbRequestFormats &thumb);
// The same for a file named by the raw bytes of its path.
bool GetItemThumbnail(const QByteArray &RawPath, TThumbRequestFormats &thumb);
// The plug-in serving the file's extension draws a width x height bitmap;
// false (bitmap null) when no plug-in does.
bool GetPluginThumbnail(const QString &path, QImage &bitmap, int height, int width);
bool GetShellItemThumbnail(const PShellFolder &parentFolder, PCItemIDList child, TThumbRequestFormats &thumb);
// Our own loaders, for an existing file: SVG and QOI, drawing files, then
// the picture readers (icons excepted, they are the shell's). sizeText
// receives the source picture's "W x H", empty when nothing loaded. The
// picture, never enlarged, lies on the window colour.
bool GetPictureThumbnail(const QString &path, QString &sizeText, TThumbRequestFormats &thumb);
bool GetSvgQoiThumbnail(const QString &path, QString &sizeText, TThumbRequestFormats &thumb);
bool GetDrawingThumbnail(const QString &path, QString &sizeText, TThumbRequestFormats &thumb);

// List kinds: 0 small, 1 large, 2 extra large, 3 jumbo; jumbo is taken as
// extra large below version code 14. The icon of a system image list entry:
// unchanged when width and height are at least the list's size, else
// shrunk onto white. Null for an unknown index or kind. GUI thread.
QIcon ImageListIconToIcon(int index, int width, int height, quint8 kind);
// As above as a 32-bit bitmap, always on white: the icon at the list's size
// or shrunk to width x height.
QImage ImageListIconToBitmap(int index, int width, int height, quint8 kind);
// A width x height bitmap, transparent where the icon does not draw, with
// the icon stretched over it. GUI thread.
QImage IconToBitmap(const QIcon &icon, int height, int width);
// The desktop's work area; the whole screen when that is unknown, empty
// without a screen.
QRect GetWorkAreaRect();
// Appends the extensions of every format the picture readers recognise by
// content, lower case and without their dot.
void GetWICFileExtensions(QStringList &list);
// Made when first shown, not at start-up: drawing a theme icon loads every
// image plug-in and the libraries they need. GUI thread.
void InitShieldIcon();

// Start-up step (GUI thread): takes the window colour. FinalizeThumbnails
// frees the shield and the plug-in manager.
void InitThumbnails();
void FinalizeThumbnails();

} // namespace foundation
