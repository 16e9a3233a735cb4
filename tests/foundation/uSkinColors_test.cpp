/*
 * Checks how the chosen skin and the colour settings decide the colours that GetSkinColor returns
 * and that SkinControl and SkinControlTree put into widget palettes, and how a pixel table is
 * scaled by DPI. The skin manager, SkinColorSettings and the application palette are shared by the
 * whole process, so the SkinTest fixture resets them around its tests. The palette tests select
 * the skin and change the settings first and skin the widgets afterwards, since a palette holds
 * what the last skinning call left in it. Literal colours tie several tests to the exact contents
 * of the built-in Dark skin.
 */
#include "foundation/uSkinColors.h"

#include "foundation/uDarkMode.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace foundation;

// GoogleTest finds this through the namespace of QColor, so it has to stay global; inside the
// unnamed namespace below it would not be picked up. Failed comparisons then show #AARRGGBB.
void PrintTo(const QColor &color, std::ostream *os)
{
    *os << color.name(QColor::HexArgb).toStdString();
}

namespace {

// A skin file stand-in: only its name and a few colours matter here.
std::unique_ptr<TSkinOptions> namedSkin(const QString &name)
{
    auto skin = std::make_unique<TSkinOptions>(name);
    // Three different greys, so that a result tells which cell it was read from. The cells not set
    // here matter too: the fallback cases rely on their being empty.
    skin->Options(skncMenuBarItem, sknsNormal).TextColor = RGBToColor(0x111111);
    skin->Options(skncPanel, sknsNormal).Body.Color1 = RGBToColor(0x222222);
    skin->Options(skncMenuBarItem, sknsCheckedAndHotTrack).Body.Color1 = RGBToColor(0x333333);
    return skin;
}

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDarkModeSupport();
        InitSkinColors(96);
        SkinManager().AddSkin(namedSkin(QStringLiteral("Office 2010 Black")));
        SkinManager().AddSkin(namedSkin(QStringLiteral("Eos")));
        // Tests write into these global settings, so each one starts again from a
        // default-constructed set.
        SkinColorSettings = TSkinColorSettings();
        SkinManager().SetSkin(QStringLiteral("Default"));
    }

    void TearDown() override
    {
        // Some tests end with Dark selected and the application palette dark. The QApplication
        // outlives the test, so the light state is restored here before the skin data is given up.
        SkinManager().SetSkin(QStringLiteral("Default"));
        SetAppDarkMode(false);
        FinalizeSkinColors();
    }
};

} // namespace

TEST(ScaledPixelTableTest, ScalesFrom96DpiRoundingHalvesAwayFromZero)
{
    struct Case {
        int Dpi;
        int Entry;
        int Expected;
    };
    // The rule is Entry * Dpi / 96 with halves going up: entry 2 at 120 DPI is 2.5 and gives 3,
    // entry 10 is 12.5 and gives 13. Rounding halves to even would give 2 and 12.
    const Case cases[] = {
        {96, 1, 1},     {96, 22, 22},    {96, 50000, 50000},
        {120, 1, 1},    {120, 2, 3},     {120, 10, 13},     {120, 100, 125},
        {144, 1, 2},    {144, 10, 15},   {144, 22, 33},     {144, 100, 150},
        {192, 1, 2},    {192, 22, 44},   {192, 50000, 100000},
        {144, 0, 0},    {144, 60001, 90002}, // outside the table: computed alike
    };
    // One table serves all the rows, so Fill must replace what an earlier DPI left behind; the
    // last two rows go back to 144 after 192.
    TScaledPixelTable table;
    for (const Case &c : cases) {
        table.Fill(c.Dpi);
        EXPECT_EQ(table[c.Entry], c.Expected) << c.Dpi << " DPI, entry " << c.Entry;
    }
}

TEST_F(SkinTest, ColoursComeFromSkinUserOrDesktopAsTheOptionsSay)
{
    // Two user colours that differ from each other and from the skins' colours: part 3 must yield
    // the first, part 0 the second.
    SkinColorSettings.ColorBackgrSelection = 0x123456;
    SkinColorSettings.ColorTexte = 0x654321;
    // One row is the full input of GetSkinColor: the skin, two settings and the two arguments.
    // Force asks for the skin's colour even when ImmersiveSkin is off, as the two Office rows
    // without user colours show: clWindowText unforced, 0x111111 forced.
    struct Case {
        const char *Skin;
        bool Immersive;
        bool UserColor;
        int Part;
        bool Force;
        TColor Expected;
    };
    // With an immersive skin other than Default or Windows Classic the skin's colour wins over the
    // user's, so Office part 3 gives 0x333333 although UserColor is on. Under Default the same
    // part gives the user's 0x123456, or clHighlight once UserColor is off. Part -1 must come back
    // as clNone.
    const Case cases[] = {
        {"Default", true, false, 3, false, clHighlight},
        {"Default", true, true, 3, false, 0x123456},
        {"Windows Classic", true, false, 3, false, clHighlight},
        {"Windows Classic", true, true, 0, false, 0x654321},
        {"Office 2010 Black", false, true, 0, false, 0x654321},
        {"Office 2010 Black", false, false, 0, false, clWindowText},
        {"Office 2010 Black", false, false, 0, true, RGBToColor(0x111111)},
        {"Office 2010 Black", true, true, 1, false, RGBToColor(0x222222)},
        {"Office 2010 Black", true, true, 3, false, RGBToColor(0x333333)},
        // What the skin leaves out falls back per part.
        {"Office 2010 Black", true, true, 2, false, clWindowText},
        {"Office 2010 Black", true, true, 11, false, RGBToColor(0x222222)},
        {"Default", true, true, 11, true, clBtnFace},
        {"Default", true, true, 12, true, clGrayText},
        {"Default", true, true, 9, true, clWindowText},
        {"Default", true, false, 5, false, clMenuHighlight},
        {"Default", true, false, 8, false, clNone},
        // Compressed files: the skin's colour depends on its darkness.
        {"Default", true, false, 6, false, clBlue},
        {"Office 2010 Black", true, true, 6, false, RGBToColor(0x309BCA)},
        {"Dark", true, true, 6, false, RGBToColor(0x309BCA)},
        {"Default", true, true, 13, true, clNone},
        {"Default", true, true, -1, false, clNone},
    };
    // The skin and both flags are set anew for every row because GetSkinColor reads them from
    // global state; rows can be reordered freely.
    for (const Case &c : cases) {
        SkinManager().SetSkin(QLatin1String(c.Skin));
        SkinColorSettings.ImmersiveSkin = c.Immersive;
        SkinColorSettings.UserColor = c.UserColor;
        EXPECT_EQ(GetSkinColor(c.Part, c.Force), c.Expected)
            << c.Skin << " immersive " << c.Immersive << " user " << c.UserColor << " part " << c.Part;
    }
}

TEST_F(SkinTest, BuiltInDarkSkin)
{
    ASSERT_TRUE(SkinManager().SetSkin(QStringLiteral("Dark")));
    const TSkinOptions &dark = SkinManager().CurrentSkin();
    EXPECT_EQ(dark.Options(skncPanel, sknsNormal).Body.Color1, RGBToColor(0x353536));
    EXPECT_EQ(dark.Options(skncPanel, sknsNormal).TextColor, RGBToColor(0xD5D5D5));
    EXPECT_EQ(dark.Options(skncWindow, sknsNormal).Borders,
              (TSkinOptionEntry{0, RGBToColor(0xFFFFFF), RGBToColor(0x191919), RGBToColor(0x343435),
                                RGBToColor(0x070708)}));
    // Equality spans the whole entry, so the cells that must stay clNone are checked along with
    // the two that are set.
    EXPECT_EQ(dark.Options(skncEditFrame, sknsHotTrack).Borders,
              (TSkinOptionEntry{1, clNone, RGBToColor(0x996699), RGBToColor(0x996699), clNone}));
    // Copies take the source as it stood then: the menu items' own pushed
    // text comes after the copy, the menu-bar items keep the tool-bar one.
    EXPECT_EQ(dark.Options(skncMenuBar, sknsNormal), dark.Options(skncToolbar, sknsNormal));
    EXPECT_EQ(dark.Options(skncMenuBarItem, sknsHotTrack), dark.Options(skncToolbarItem, sknsHotTrack));
    EXPECT_EQ(dark.Options(skncMenuBarItem, sknsPushed).TextColor, RGBToColor(0x000000));
    EXPECT_EQ(dark.Options(skncMenuItem, sknsPushed).TextColor, RGBToColor(0x5C5C5C));
    EXPECT_EQ(dark.Options(skncMenuItem, sknsCheckedAndHotTrack).Body.Color1, RGBToColor(0x494949));
    EXPECT_EQ(dark.Options(skncRadioButton, sknsHotTrack), dark.Options(skncCheckBox, sknsHotTrack));
    // Cells the table leaves empty stay without colour.
    EXPECT_EQ(dark.Options(skncToolbarItem, sknsNormal).Body.Color1, clNone);
    EXPECT_EQ(dark.Options(skncCheckBox, sknsDisabled).TextColor, clNone);

    // The settings are still those from SetUp, and without Force the skin's colours come through.
    // Parts 0 and 1 match the panel's text and body checked above.
    EXPECT_EQ(GetSkinColor(0, false), RGBToColor(0xD5D5D5));
    EXPECT_EQ(GetSkinColor(1, false), RGBToColor(0x353536));
    EXPECT_EQ(GetSkinColor(3, false), RGBToColor(0x7B7B7A));
    EXPECT_EQ(GetSkinColor(12, false), RGBToColor(0x666666));
}

TEST_F(SkinTest, AMissingSkinFallsBackToDefault)
{
    // Starting from Dark separates a fallback to Default from merely keeping the current skin when
    // the name is unknown.
    SkinManager().SetSkin(QStringLiteral("Dark"));
    EXPECT_FALSE(SkinManager().SetSkin(QStringLiteral("Alien")));
    EXPECT_EQ(SkinManager().CurrentSkinName(), QStringLiteral("Default"));
    EXPECT_FALSE(IsDarkSkin());
}

TEST_F(SkinTest, OnlyTheBuiltInDarkSkinDrawsStandardPartsDark)
{
    const QColor darkButton = DarkModePalette().color(QPalette::Button);
    const QColor lightButton = SystemPalette().color(QPalette::Button);
    // If both palettes had the same button colour, the rows below could not tell dark drawing from
    // light.
    ASSERT_NE(darkButton, lightButton);
    struct Case {
        const char *Skin;
        bool DarkSkin;
        QColor Button;
    };
    // Eos is the telling row: IsDarkSkin reports true, yet its controls keep the light button
    // colour. Being a dark skin and using the dark palette are separate questions.
    const Case cases[] = {
        {"Dark", true, darkButton},
        {"Eos", true, lightButton},
        {"Default", false, lightButton},
    };
    for (const Case &c : cases) {
        SkinManager().SetSkin(QLatin1String(c.Skin));
        // A new form per row, so no palette from the previous skin can carry over. The form owns
        // the edit and deletes it.
        QWidget form;
        auto *edit = new QLineEdit(&form);
        SkinControl(edit);
        EXPECT_EQ(IsDarkSkin(), c.DarkSkin) << c.Skin;
        EXPECT_EQ(edit->palette().color(QPalette::Button), c.Button) << c.Skin;
    }
}

TEST_F(SkinTest, WithoutImmersiveSkinAMemoStaysLightUnderDark)
{
    SkinManager().SetSkin(QStringLiteral("Dark"));
    // This must precede SkinControl, which decides by the setting. The line edit is the control
    // group: it turns dark regardless, only the memo follows the setting.
    SkinColorSettings.ImmersiveSkin = false;
    QWidget form;
    auto *memo = new QPlainTextEdit(&form);
    auto *edit = new QLineEdit(&form);
    SkinControl(memo);
    SkinControl(edit);
    EXPECT_EQ(memo->palette().color(QPalette::Button), SystemPalette().color(QPalette::Button));
    EXPECT_EQ(edit->palette().color(QPalette::Button), DarkModePalette().color(QPalette::Button));
}

TEST_F(SkinTest, TreesTakeTheSelectionColourAndTheDarkDrawing)
{
    SkinManager().SetSkin(QStringLiteral("Dark"));
    QWidget form;
    auto *tree = new QTreeView(&form);
    SkinControl(tree);
    // Highlight and Base are the colours GetSkinColor gives for parts 3 and 1 under Dark, while
    // Button comes from the dark palette.
    EXPECT_EQ(tree->palette().color(QPalette::Highlight), ColorToQColor(RGBToColor(0x7B7B7A)));
    EXPECT_EQ(tree->palette().color(QPalette::Base), ColorToQColor(RGBToColor(0x353536)));
    EXPECT_EQ(tree->palette().color(QPalette::Button), DarkModePalette().color(QPalette::Button));
}

TEST_F(SkinTest, PanelsKeepTheirOwnColourUnlessSkinningGaveIt)
{
    QWidget form;
    // Object names are needed here: ControlNamePath joins them with dots, and SkinnedPanelPaths
    // remembers panels under that path.
    form.setObjectName(QStringLiteral("formFileOp"));
    auto *own = new TSkinnedPanel(&form);
    own->setObjectName(QStringLiteral("pnlOwn"));
    own->SetColor(clCream);
    auto *plain = new TSkinnedPanel(&form);
    plain->setObjectName(QStringLiteral("pnlBtns"));
    EXPECT_EQ(ControlNamePath(plain), QStringLiteral("formFileOp.pnlBtns"));
    EXPECT_EQ(ControlNamePath(nullptr), QString());

    // The first pass gives the plain panel clBtnFace and records its path. From then on it has a
    // colour like the other panel, and the record is what marks that colour as coming from
    // skinning.
    SkinControlTree(&form);
    EXPECT_EQ(own->Color(), clCream);
    EXPECT_EQ(plain->Color(), clBtnFace);
    EXPECT_TRUE(SkinnedPanelPaths.contains(QStringLiteral("formFileOp.pnlBtns")));

    // On the second pass the recorded panel must follow the new skin to 0x353536, while clCream,
    // set by the panel's owner, has to survive.
    SkinManager().SetSkin(QStringLiteral("Dark"));
    SkinControlTree(&form);
    EXPECT_EQ(own->Color(), clCream);
    EXPECT_EQ(plain->Color(), RGBToColor(0x353536));
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), ColorToQColor(RGBToColor(0xD5D5D5)));
}

TEST_F(SkinTest, SkinningAFormSwitchesTheApplicationPalette)
{
    // Taken before any skinning, as the value the application palette must return to at the end.
    const QColor lightWindow = QApplication::palette().color(QPalette::Window);
    QDialog form;
    SkinManager().SetSkin(QStringLiteral("Dark"));
    SkinControlTree(&form);
    EXPECT_EQ(form.palette().color(QPalette::Window), ColorToQColor(RGBToColor(0x353536)));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), DarkModePalette().color(QPalette::Window));

    SkinManager().SetSkin(QStringLiteral("Default"));
    // User colours are switched off so that the form falls back to the desktop's; its window then
    // takes the system Base colour, not the system Window colour.
    SkinColorSettings.UserColor = false;
    SkinControlTree(&form);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), lightWindow);
    EXPECT_EQ(form.palette().color(QPalette::Window), SystemPalette().color(QPalette::Base));
}
