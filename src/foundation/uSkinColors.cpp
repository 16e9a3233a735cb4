/*
 * Picks the colours of the current skin, the user or the system and paints widgets with them.
 * InitSkinColors comes first: it registers the dark skin, whose table FillOptions writes, and
 * fills the pixel table. SkinControlTree then walks a window and hands each widget to SkinControl,
 * which chooses by widget class what to set in the palette and whether the window theme may be
 * dark. The colours all come through GetSkinColor, which consults the skin manager and
 * SkinColorSettings. SkinnedPanelPaths carries memory from one pass to the next: it tells a panel
 * coloured here earlier from one that came with a colour of its own.
 */
#include "foundation/uSkinColors.h"

#include "foundation/uDarkMode.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdlib>

namespace foundation {

// GetSkinColor reads these afresh on every call, but painted widgets hold copies in their
// palettes: a changed setting shows only once the controls are skinned again.
TSkinColorSettings SkinColorSettings;
// Name paths (see ControlNamePath) of the panels whose background skinPanel has set; without them
// a second pass would take its own earlier colour for the panel's.
QSet<QString> SkinnedPanelPaths;
TScaledPixelTable ScaledPixelTable;

namespace {

const QString DarkSkinName = QStringLiteral("Dark");

bool currentSkinIs(const QString &name)
{
    return SkinManager().CurrentSkinName() == name;
}

// Which field of a skin entry supplies the colour: its text, the first colour of its body or the
// first colour of its borders.
enum class SkinSource { Text, Body1, Border1 };

// One part's colour in each of the cases GetSkinColor tells apart: Component, State and Source
// locate it in the skin, SkinFallback replaces a clNone found there, and User or System applies
// when the skin is not in charge.
struct SkinRoleColors {
    TSkinComponent Component;
    TSkinState State;
    SkinSource Source;
    TColor SkinFallback;
    TColor User;
    TColor System;
};

// Looks the role up in the current skin; clNone means the skin sets no such colour, and
// GetSkinColor then takes the role's fallback.
TColor skinColorOf(const SkinRoleColors &role)
{
    const TSkinOptionCategory &option = SkinManager().CurrentSkin().Options(role.Component, role.State);
    switch (role.Source) {
    case SkinSource::Text: return option.TextColor;
    case SkinSource::Body1: return option.Body.Color1;
    case SkinSource::Border1: return option.Borders.Color1;
    }
    return clNone;
}

// Parts 0 to 12 except 6, which has no single skin entry.
SkinRoleColors roleColors(int part)
{
    // The default branch answers for every number without a case, so the caller has to rule out 6
    // and numbers outside the range first, as GetSkinColor does.
    const TSkinColorSettings &s = SkinColorSettings;
    switch (part) {
    case 0: return {skncMenuBarItem, sknsNormal, SkinSource::Text, clWindowText, s.ColorTexte, clWindowText};
    case 1: return {skncPanel, sknsNormal, SkinSource::Body1, clWindow, s.ColorBackground, clWindow};
    case 2: return {skncMenuBarItem, sknsCheckedAndHotTrack, SkinSource::Text, clWindowText, s.ColorSelection, clHighlightText};
    case 3: return {skncMenuBarItem, sknsCheckedAndHotTrack, SkinSource::Body1, clWindow, s.ColorBackgrSelection, clHighlight};
    case 4: return {skncMenuBarItem, sknsChecked, SkinSource::Text, clWindowText, s.ColorCurrTexte, clWindowText};
    case 5: return {skncMenuBarItem, sknsChecked, SkinSource::Body1, clWindow, s.ColorCurrBckGrTexte, clMenuHighlight};
    case 7: return {skncPanel, sknsNormal, SkinSource::Body1, clWindow, s.ColorOdd, clWindow};
    // Parts 8, 11 and 12 exist only in a skin: when none is in charge they yield clNone, whatever
    // the user's settings say. Parts 9 and 10 ignore the user's settings too, but yield a fixed
    // system colour.
    case 8: return {skncButton, sknsHotTrack, SkinSource::Text, clWindowText, clNone, clNone};
    case 9: return {skncButton, sknsNormal, SkinSource::Body1, clWindowText, clWindowText, clWindowText};
    case 10: return {skncButton, sknsNormal, SkinSource::Border1, clWindow, clWindow, clWindow};
    case 11: return {skncPanel, sknsNormal, SkinSource::Body1, clBtnFace, clNone, clNone};
    default: return {skncButton, sknsDisabled, SkinSource::Text, clGrayText, clNone, clNone}; // 12
    }
}

// Part 6 has no skin entry, so a skin in charge only decides between two fixed colours by its
// darkness; the user's own colour counts only when no skin is in charge.
TColor compressedColor(bool skinInCharge)
{
    if (skinInCharge)
        return IsDarkSkin() ? RGBToColor(0x309BCA) : clBlue;
    return SkinColorSettings.UserColor ? SkinColorSettings.ColorCompressed : clBlue;
}

// Sets the colour for every pairing of the given roles and groups. The change is made on a copy of
// the widget's palette, so roles and groups not named keep their colours.
void setColorRoles(QWidget *control, TColor color, std::initializer_list<QPalette::ColorRole> roles,
                   std::initializer_list<QPalette::ColorGroup> groups)
{
    const QColor painted = ColorToQColor(color);
    // A colour with no valid QColor leaves the palette as it was rather than painting with an
    // invalid one.
    if (!painted.isValid())
        return;
    QPalette palette = control->palette();
    for (const auto group : groups)
        for (const auto role : roles)
            palette.setColor(group, role, painted);
    control->setPalette(palette);
}

// The disabled group is left out on purpose of the call: disabled text keeps the colour it had
// instead of looking enabled.
void setFontColor(QWidget *control, TColor color)
{
    setColorRoles(control, color, {QPalette::WindowText, QPalette::Text}, {QPalette::Active, QPalette::Inactive});
}

// Background and text of the widget after the skin colours 1 and 0; forms
// and boxes colour their surface, edits and lists their input area too.
void applyColours(QWidget *control, bool inputArea)
{
    // Asked for without force, so under the Default skin with UserColor off this is clWindow, the
    // system colour of part 1, and the text below is clWindowText.
    const TColor background = GetSkinColor(1, false);
    const auto allGroups = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
    setColorRoles(control, background, {QPalette::Window}, allGroups);
    if (inputArea)
        setColorRoles(control, background, {QPalette::Base}, allGroups);
    setFontColor(control, GetSkinColor(0, false));
}

void theme(QWidget *control, bool forceLight)
{
    SetWindowThemeForSkin(control, forceLight);
}

// Without ImmersiveSkin the control is forced to the light theme even under the dark skin,
// matching SkinIsInCharge, which then withholds the skin's colours as well.
void themeIfImmersive(QWidget *control)
{
    theme(control, !SkinColorSettings.ImmersiveSkin);
}

// A window also switches the dark mode of the whole application, so the form skinned last decides
// it. The form's theme is set once more after that switch, so that its last setting is made under
// the new mode.
void skinForm(QWidget *form)
{
    const bool dark = currentSkinIs(DarkSkinName);
    theme(form, false);
    applyColours(form, false);
    SetAppDarkMode(dark);
    theme(form, false);
    SetTitleBarDarkMode(form, dark);
}

// The text always takes the skin's colour, the background only where the panel has no look of its
// own. First pass: Color() is clNone, so part 11 is set and the path stored. Second pass: Color()
// is now set, but the stored path shows that it came from here, and the panel follows the new
// skin.
void skinPanel(TSkinnedPanel *panel)
{
    panel->SetFontColor(GetSkinColor(0, true));
    const bool keepsOwnLook = panel->TBXStyleBackground() || panel->Color() != clNone;
    const QString path = ControlNamePath(panel);
    if (keepsOwnLook && !SkinnedPanelPaths.contains(path))
        return;
    panel->SetColor(GetSkinColor(11, true));
    SkinnedPanelPaths.insert(path);
}

// The item views that stand for the design's virtual trees: their selection
// follows the skin, and the dark skin gives them the dark drawing.
void skinVirtualTree(QWidget *tree)
{
    if (currentSkinIs(DarkSkinName) && DarkModeSupported)
        DarkModeAllowForWindow(tree, true);
    else
        theme(tree, false);
    applyColours(tree, true);
    setColorRoles(tree, GetSkinColor(3, false), {QPalette::Highlight}, {QPalette::Active, QPalette::Inactive});
}

// QTreeWidget and QTableWidget derive from QTreeView and QTableView, so the casts below would
// accept them too; they have to be excluded first.
bool isVirtualTree(QWidget *control)
{
    if (qobject_cast<QTreeWidget *>(control) || qobject_cast<QTableWidget *>(control))
        return false;
    return qobject_cast<QTreeView *>(control) || qobject_cast<QTableView *>(control);
}

} // namespace

// Force overrides both the skin's name and the user's setting. Otherwise a skin named neither
// Default nor Windows Classic is in charge, and only while ImmersiveSkin is on.
bool SkinIsInCharge(bool force)
{
    if (force)
        return true;
    const QString name = SkinManager().CurrentSkinName();
    return name != QLatin1String("Default") && name != QLatin1String("Windows Classic")
        && SkinColorSettings.ImmersiveSkin;
}

// Yields clNone for a part outside 0 to 12. Part 3, for example, is the body colour of the checked
// and hot menu bar item with a skin in charge, or clWindow if that is clNone; without one it is
// ColorBackgrSelection when UserColor is on, else clHighlight.
TColor GetSkinColor(int part, bool force)
{
    if (part < 0 || part > 12)
        return clNone;
    const bool skinInCharge = SkinIsInCharge(force);
    if (part == 6)
        return compressedColor(skinInCharge);
    const SkinRoleColors role = roleColors(part);
    if (skinInCharge) {
        const TColor color = skinColorOf(role);
        return color == clNone ? role.SkinFallback : color;
    }
    return SkinColorSettings.UserColor ? role.User : role.System;
}

// Wider than the test for the Dark skin alone: under Eos this is true and part 6 gets its colour
// for dark skins, yet SetWindowThemeForSkin still leaves the window light. Names must match
// exactly, including case.
bool IsDarkSkin()
{
    static const QStringList darkSkins = {
        QStringLiteral("Dark"), QStringLiteral("Eos"), QStringLiteral("Hacker BW"),
        QStringLiteral("Office 2007 Black"), QStringLiteral("Office 2010 Black"), QStringLiteral("WMP11")};
    return darkSkins.contains(SkinManager().CurrentSkinName());
}

// Dark needs the Dark skin, support for it and no forceLight. In any other case the window is
// explicitly set back, which undoes the dark theme after a change of skin.
void SetWindowThemeForSkin(QWidget *window, bool forceLight)
{
    const bool dark = currentSkinIs(DarkSkinName) && DarkModeSupported && !forceLight;
    DarkModeAllowForWindow(window, dark);
}

// The first matching branch wins, so the order matters: a window is treated as a form whatever its
// class, and the specific item widgets are tested before the general views they derive from.
void SkinControl(QWidget *control)
{
    if (!control)
        return;
    if (control->isWindow()) {
        skinForm(control);
    } else if (qobject_cast<QScrollArea *>(control)) {
        applyColours(control, false);
        theme(control, false);
    } else if (auto *panel = qobject_cast<TSkinnedPanel *>(control)) {
        skinPanel(panel);
    } else if (qobject_cast<QLabel *>(control)) {
        setFontColor(control, GetSkinColor(0, true));
        theme(control, false);
    } else if (qobject_cast<QListWidget *>(control) || qobject_cast<QLineEdit *>(control)) {
        applyColours(control, true);
        theme(control, false);
    } else if (qobject_cast<QPlainTextEdit *>(control) || qobject_cast<QComboBox *>(control)
               || qobject_cast<QTreeWidget *>(control) || qobject_cast<QTableWidget *>(control)) {
        applyColours(control, true);
        themeIfImmersive(control);
    } else if (qobject_cast<QDateTimeEdit *>(control) || qobject_cast<QTextEdit *>(control)) {
        // These get the theme only; their palette is left alone.
        themeIfImmersive(control);
    } else if (isVirtualTree(control)) {
        skinVirtualTree(control);
    } else if (qobject_cast<QAbstractItemView *>(control) && !qobject_cast<QHeaderView *>(control)) {
        // List views and the panels' grids of cells.
        applyColours(control, true);
        themeIfImmersive(control);
    } else {
        theme(control, false);
    }
}

// Parent first, then its direct children, each with its own subtree, so every widget is visited
// once. Dialogs parented to a control are among its children and are skinned as forms.
void SkinControlTree(QWidget *control)
{
    if (!control)
        return;
    SkinControl(control);
    for (QWidget *child : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        SkinControlTree(child);
}

// Object names from the outermost parent down to the control, joined by dots. An unnamed widget
// leaves an empty place, as in "Main..Panel"; a null control gives an empty text.
QString ControlNamePath(const QWidget *control)
{
    QStringList names;
    for (const QWidget *w = control; w; w = w->parentWidget())
        names.prepend(w->objectName());
    return names.join(QLatin1Char('.'));
}

// FDpi must be set before the loop, since scale reads it. The entries run from 0 to EntryCount
// inclusive, hence the one extra.
void TScaledPixelTable::Fill(int dpi)
{
    FDpi = dpi;
    FEntries.resize(EntryCount + 1);
    for (int n = 0; n <= EntryCount; ++n)
        FEntries[n] = scale(n);
}

// Numbers outside the table, negative ones included, are computed on the spot by the same formula,
// so the table's size never changes a result.
int TScaledPixelTable::operator[](int n) const
{
    if (n >= 0 && n < int(FEntries.size()))
        return FEntries[n];
    return scale(n);
}

// Computes n * FDpi / 96 in whole numbers, halves rounded away from zero. At 120 dpi, 2 gives the
// product 240 and (480 + 96) / 192 = 3, for 2.5; -2 gives -3. The 64-bit product keeps the
// multiplication from overflowing.
int TScaledPixelTable::scale(int n) const
{
    const qint64 product = qint64(n) * FDpi;
    const qint64 rounded = (std::llabs(product) * 2 + 96) / 192;
    return int(product < 0 ? -rounded : rounded);
}

// Order matters here: CopyOptions takes over what its source holds at that moment, so a source
// must be complete before it is copied, and entries that differ in the copy are set afterwards.
void TSpTBXDarkSkin::FillOptions()
{
    SkinName = DarkSkinName;

    // A fill as the table below writes it: a style and four RGB colours, X
    // for "no colour"; Unset leaves the entry at its default.
    constexpr quint32 X = 0xFFFFFFFFu;
    // Leaves the text colour untouched, whereas X sets it to clNone. Both lie above 0xFFFFFF and
    // so cannot be mistaken for an RGB colour of the table.
    constexpr quint32 Keep = 0xFFFFFFFEu;
    struct Fill {
        int Type = -1;
        quint32 C1 = X, C2 = X, C3 = X, C4 = X;
    };
    constexpr Fill Unset{};
    const auto color = [](quint32 rgb) { return rgb == X ? clNone : RGBToColor(rgb); };
    const auto apply = [&color](TSkinOptionEntry &entry, const Fill &fill) {
        if (fill.Type >= 0)
            entry.Fill(fill.Type, color(fill.C1), color(fill.C2), color(fill.C3), color(fill.C4));
    };
    const auto set = [&](TSkinComponent component, TSkinState state, Fill body, Fill borders, quint32 text) {
        TSkinOptionCategory &option = Options(component, state);
        apply(option.Body, body);
        apply(option.Borders, borders);
        if (text != Keep)
            option.TextColor = color(text);
    };

    set(skncDock, sknsNormal, {0, 0x353536}, Unset, Keep);
    set(skncDockablePanel, sknsNormal, {0, 0x353536}, {0, 0x343435, X, X, 0x343435}, Keep);
    set(skncDockablePanelTitleBar, sknsNormal, {0, 0x191919}, Unset, Keep);
    set(skncPanel, sknsNormal, {0, 0x353536}, {0, 0x191919, X, X, 0x191919}, 0xD5D5D5);
    set(skncPopup, sknsNormal, {0, 0x272728}, {0, 0x191919, X, X, 0x191919}, 0xD5D5D5);
    set(skncStatusBar, sknsNormal, {0, 0x272728}, Unset, Keep);
    set(skncSplitter, sknsNormal, {0, 0x272728}, Unset, Keep);
    set(skncToolbar, sknsNormal, {0, 0x272728}, {0, 0x343435, X, X, 0x191919}, Keep);
    CopyOptions(skncToolbar, skncMenuBar);
    set(skncWindow, sknsNormal, {0, 0x272728}, {0, 0xFFFFFF, 0x191919, 0x343435, 0x070708}, 0xD5D5D5);
    set(skncWindowTitleBar, sknsNormal, {0, 0x191919}, Unset, 0xD5D5D5);
    set(skncToolbarGrip, sknsNormal, {0, 0x151515, X, X, 0x2A2C0A}, Unset, Keep);
    set(skncStatusBarGrip, sknsNormal, {0, 0x151515, X, X, 0x2A2C0A}, Unset, Keep);
    set(skncSeparator, sknsNormal, {0, 0x666666}, Unset, Keep);

    set(skncToolbarItem, sknsNormal, Unset, Unset, 0xD5D5D5);
    set(skncToolbarItem, sknsHotTrack, {0, 0x5C5C5C}, {0, 0x494949, X, X, 0x494949}, 0x660066);
    set(skncToolbarItem, sknsPushed, {0, 0x6B6B6C}, {0, 0x494949, X, X, 0x494949}, 0x000000);
    set(skncToolbarItem, sknsChecked, {0, 0x494949}, {0, 0x494949, X, X, 0x494949}, 0xD5D5D5);
    set(skncToolbarItem, sknsCheckedAndHotTrack, {0, 0x7B7B7A}, {0, 0x494949, X, X, 0x494949}, 0x660066);
    set(skncToolbarItem, sknsDisabled, Unset, Unset, 0x535353);
    // GetSkinColor takes parts 0 and 2 to 5 from the menu bar item, so the toolbar item's colours
    // set above reach the widgets through this copy: part 0 becomes 0xD5D5D5 and part 3 becomes
    // 0x7B7B7A.
    CopyOptions(skncToolbarItem, skncMenuBarItem);
    // Must stay ahead of the two menu item lines below, which would otherwise be overwritten by
    // the toolbar item's values.
    CopyOptions(skncToolbarItem, skncMenuItem);
    set(skncMenuItem, sknsPushed, Unset, Unset, 0x5C5C5C);
    set(skncMenuItem, sknsCheckedAndHotTrack, {0, 0x494949}, Unset, 0x660066);

    const Fill buttonRaised{0, 0x666666, 0x191919, 0x343435, 0x070708};
    // The raised border's four colours in reverse order, so that light and dark edges change
    // places while a button is pushed or checked.
    const Fill buttonSunken{0, 0x070708, 0x343435, 0x191919, 0x666666};
    set(skncButton, sknsNormal, {0, 0x272728}, buttonRaised, 0xD5D5D5);
    set(skncButton, sknsDisabled, {0, 0x272728}, buttonRaised, 0x666666);
    set(skncButton, sknsHotTrack, {0, 0x272728}, buttonRaised, 0x996699);
    set(skncButton, sknsPushed, {0, 0x272728}, buttonSunken, 0xD5D5D5);
    set(skncButton, sknsChecked, {0, 0x272728}, buttonSunken, 0xD5D5D5);
    set(skncButton, sknsCheckedAndHotTrack, {0, 0x272728}, buttonSunken, 0x996699);

    set(skncListItem, sknsHotTrack, {0, 0x323231}, {0, 0x727272, X, X, 0x727272}, 0x996699);
    set(skncListItem, sknsChecked, {0, 0x5C5C5C}, {0, 0x494949, X, X, 0x494949}, 0xD5D5D5);
    set(skncListItem, sknsCheckedAndHotTrack, {0, 0x0B0B0B}, {0, 0x2A2A2A, X, X, 0x2A2A2A}, 0x996699);

    set(skncCheckBox, sknsNormal, {0, 0x363535}, {0, 0x535353, X, X, 0x535353}, 0xD5D5D5);
    set(skncCheckBox, sknsHotTrack, {0, 0x363535}, {0, 0x996699, X, X, 0x996699}, 0x996699);
    set(skncCheckBox, sknsPushed, {0, 0x6B6B6C}, {0, 0x494949, X, X, 0x494949}, 0xD5D5D5);
    set(skncCheckBox, sknsChecked, {0, 0x494949}, {0, 0x494949, X, X, 0x494949}, 0xD5D5D5);
    set(skncCheckBox, sknsCheckedAndHotTrack, {0, 0x363535}, {0, 0x996699, X, X, 0x996699}, 0x996699);
    set(skncCheckBox, sknsDisabled, {0, 0x363535}, {0, 0x535353, X, X, 0x535353}, Keep);
    CopyOptions(skncCheckBox, skncRadioButton);

    set(skncEditFrame, sknsNormal, Unset, {1, X, 0x494949, 0x494949, X}, Keep);
    set(skncEditFrame, sknsDisabled, Unset, {1, X, 0x535353, 0x535353, X}, Keep);
    set(skncEditFrame, sknsHotTrack, Unset, {1, X, 0x996699, 0x996699, X}, Keep);
    set(skncEditButton, sknsNormal, {0, 0x272728}, {0, 0x494949, X, X, 0x494949}, 0xD5D5D5);
    set(skncEditButton, sknsDisabled, {0, 0x272728}, {0, 0x5C5C5C, X, X, 0x5C5C5C}, 0x666666);
    set(skncEditButton, sknsHotTrack, {0, 0x5C5C5C}, {0, 0x996699, X, X, 0x996699}, 0x660066);
    set(skncEditButton, sknsPushed, {0, 0x6B6B6C}, {0, 0x996699, X, X, 0x996699}, 0x000000);
    set(skncEditButton, sknsChecked, {0, 0x494949}, {0, 0x494949, X, X, 0x494949}, 0xD5D5D5);
    set(skncEditButton, sknsCheckedAndHotTrack, {0, 0x7B7B7A}, {0, 0x996699, X, X, 0x996699}, 0x660066);

    set(skncTab, sknsNormal, {0, 0x272728}, Unset, 0xD5D5D5);
    set(skncTab, sknsHotTrack, {0, 0x272728}, {0, 0x191919, X, X, 0x191919}, 0x996699);
    set(skncTab, sknsChecked, {0, 0x353536}, {0, 0x191919, X, X, 0x191919}, 0xD5D5D5);
    set(skncTab, sknsCheckedAndHotTrack, {0, 0x353536}, {0, 0x191919, X, X, 0x191919}, 0x996699);
    set(skncTabBackground, sknsNormal, {0, 0x353536}, {0, 0x191919, X, X, 0x191919}, Keep);

    set(skncProgressBar, sknsNormal, {0, 0x353536}, {0, 0x191919, X, X, 0x191919}, 0xD5D5D5);
    set(skncProgressBar, sknsHotTrack, {0, 0x494949}, {1, 0x191919, X, X, 0x191919}, 0x996699);
    set(skncTrackBar, sknsNormal, {0, 0x353536}, {0, 0x191919, X, X, 0x191919}, 0x191919);
    set(skncTrackBar, sknsHotTrack, {0, 0x494949}, {1, 0x996699, X, X, 0x996699}, Keep);
    set(skncTrackBarButton, sknsNormal, {0, 0x191919}, {1, 0x494949, X, X, 0x494949}, Keep);
    set(skncTrackBarButton, sknsPushed, {0, 0x353536}, {1, 0x494949, X, X, 0x494949}, Keep);

    set(skncHeader, sknsNormal, {0, 0x272728}, {0, 0x343435, X, X, 0x191919}, 0xD5D5D5);
    set(skncHeader, sknsHotTrack, {0, 0x272728}, {0, 0x996699, 0x191919, 0x343435, 0x996699}, 0x996699);
}

// A dpi of zero or less means the primary screen's logical value, rounded, or 96 when there is no
// screen. The panel paths are emptied so that panels are judged afresh by their own look.
void InitSkinColors(int dpi)
{
    SkinManager().AddSkin(std::make_unique<TSpTBXDarkSkin>());
    if (dpi <= 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        dpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    }
    ScaledPixelTable.Fill(dpi);
    SkinnedPanelPaths.clear();
}

// Forgets the panels only; the registered skin and the filled pixel table stay.
void FinalizeSkinColors()
{
    SkinnedPanelPaths.clear();
}

} // namespace foundation
