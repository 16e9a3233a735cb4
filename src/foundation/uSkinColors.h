#pragma once

#include "foundation/uColors.h"
#include "foundation/uSkinEngine.h"

#include <QSet>
#include <QString>

#include <vector>

class QWidget;

namespace foundation {

// The options of the settings file's Colors section that decide the skin
// colours. Whoever loads the settings copies them here; the defaults are
// the settings' own defaults.
struct TSkinColorSettings {
    bool ImmersiveSkin = true;
    bool UserColor = true;
    TColor ColorTexte = clWindowText;
    TColor ColorBackground = clWindow;
    TColor ColorSelection = clHighlight;
    TColor ColorBackgrSelection = clWindow;
    TColor ColorCurrTexte = clBlack;
    TColor ColorCurrBckGrTexte = 0xADADD6;
    TColor ColorCompressed = clBlue;
    TColor ColorOdd = clSilver;
};

extern TSkinColorSettings SkinColorSettings;

// The colour of an interface part: 0 text, 1 background, 2 selected text,
// 3 selection background, 4 current-item text, 5 current-item background,
// 6 compressed-file text, 7 odd-row background, 8 hot button text, 9 button
// face, 10 button border, 11 panel face, 12 disabled text; clNone for any
// other part. The skin decides when force is set or when an immersive skin
// other than the two default ones is current; otherwise the user's colours
// (UserColor) or the desktop's.
TColor GetSkinColor(int part, bool force);

// Whether GetSkinColor(part, force) takes the skin's colours.
bool SkinIsInCharge(bool force);

bool IsDarkSkin();

// Gives the widget the light or the dark drawing of its standard parts:
// dark only under the built-in skin "Dark" with dark mode supported and
// forceLight not set.
void SetWindowThemeForSkin(QWidget *window, bool forceLight);

// Recolours one widget after the current skin, by its kind.
void SkinControl(QWidget *control);
// SkinControl on the widget and, recursively, on all its child widgets.
void SkinControlTree(QWidget *control);

// The object names of the widget's parent chain, outermost first, joined by
// "." and ending with the widget's own (formFileOp.pnlBtns); empty for none.
QString ControlNamePath(const QWidget *control);

// Panels whose colour the skinning itself has set, by name path; they are
// recoloured at every later skin change.
extern QSet<QString> SkinnedPanelPaths;

// Entry n holds n pixels at 96 DPI scaled to the screen, for n from 1 to
// 50000: n × dpi / 96 rounded to the nearest integer, halves away from zero.
// Other n are computed the same way on demand.
class TScaledPixelTable {
public:
    static constexpr int EntryCount = 50000;

    void Fill(int dpi);
    int Dpi() const { return FDpi; }
    int operator[](int n) const;

private:
    int scale(int n) const;

    int FDpi = 96;
    std::vector<qint32> FEntries;
};

extern TScaledPixelTable ScaledPixelTable;

// The built-in skin "Dark".
class TSpTBXDarkSkin : public TSkinOptions {
public:
    void FillOptions() override;
};

// Module start-up: registers the built-in dark skin, fills ScaledPixelTable
// from the given DPI (the primary screen's logical DPI when 0).
void InitSkinColors(int dpi = 0);
void FinalizeSkinColors();

} // namespace foundation
