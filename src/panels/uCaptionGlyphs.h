#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

#include <functional>

// The symbol font and characters that caption buttons (expand, collapse,
// close) draw, chosen once at start-up.
namespace panels {

struct TCaptionGlyphs {
    QString Font;
    QChar Expand;
    QChar Collapse;
    QChar Close;
};

extern QString CaptionGlyphFont;
extern QChar CaptionGlyphExpand;
extern QChar CaptionGlyphCollapse;
extern QChar CaptionGlyphClose;

// The glyph set of a version code: "Marlett" below 22, else "Segoe MDL2
// Assets". Neither font ships with Linux; when FontInstalled denies the
// chosen one, the same symbols come from DejaVu Sans, which draws them at
// their standard Unicode code points.
TCaptionGlyphs CaptionGlyphsFor(quint8 VersionCode, const std::function<bool(const QString &)> &FontInstalled);

// Sets the four globals from WindowsVersion and the installed fonts; needs
// the GUI application object.
void InitializeCaptionGlyphs();

} // namespace panels
