#include "panels/uCaptionGlyphs.h"

#include "foundation/uWindowsVersion.h"

#include <QFontDatabase>

namespace panels {

QString CaptionGlyphFont;
QChar CaptionGlyphExpand;
QChar CaptionGlyphCollapse;
QChar CaptionGlyphClose;

namespace {

// The symbol fonts' own code points.
const TCaptionGlyphs MarlettGlyphs{QStringLiteral("Marlett"), QChar(u'0'), QChar(u'2'), QChar(114)};
const TCaptionGlyphs SegoeGlyphs{QStringLiteral("Segoe MDL2 Assets"), QChar(0xE921), QChar(0xE923), QChar(0xE8BB)};
// Up and down triangles as the roll panel shows them, and the multiplication
// X for close.
const TCaptionGlyphs DejaVuGlyphs{QStringLiteral("DejaVu Sans"), QChar(0x25B4), QChar(0x25BE), QChar(0x2715)};

} // namespace

TCaptionGlyphs CaptionGlyphsFor(quint8 VersionCode, const std::function<bool(const QString &)> &FontInstalled)
{
    const TCaptionGlyphs &chosen = VersionCode < foundation::wvWin10 ? MarlettGlyphs : SegoeGlyphs;
    return FontInstalled(chosen.Font) ? chosen : DejaVuGlyphs;
}

void InitializeCaptionGlyphs()
{
    const TCaptionGlyphs glyphs = CaptionGlyphsFor(foundation::WindowsVersion, [](const QString &family) {
        return QFontDatabase::hasFamily(family);
    });
    CaptionGlyphFont = glyphs.Font;
    CaptionGlyphExpand = glyphs.Expand;
    CaptionGlyphCollapse = glyphs.Collapse;
    CaptionGlyphClose = glyphs.Close;
}

} // namespace panels
