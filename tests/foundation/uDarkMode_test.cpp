/*
 * Switches dark mode on and off for the whole application and for a single button, comparing
 * palette colours with DarkModePalette and SystemPalette.
 */
#include "foundation/uDarkMode.h"

#include "foundation/uColors.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace foundation;

TEST(DarkModeTest, SwitchesTheApplicationPaletteAndBack)
{
    InitDarkModeSupport();
    ASSERT_TRUE(DarkModeSupported);
    const QPalette light = QApplication::palette();

    SetAppDarkMode(true);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), DarkModePalette().color(QPalette::Window));
    // Checks darkness without fixed colours: the background must be darker than the text on it.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(),
              QApplication::palette().color(QPalette::WindowText).lightness());

    SetAppDarkMode(false);
    for (const auto role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Button})
        EXPECT_EQ(QApplication::palette().color(role), light.color(role)) << role;
}

TEST(DarkModeTest, OneWindowCanBeDarkOrLightWhateverTheApplicationIs)
{
    InitDarkModeSupport();
    QPushButton button;
    const QColor ownWindow = button.palette().color(QPalette::Window);
    EXPECT_TRUE(DarkModeAllowForWindow(&button, true));
    EXPECT_EQ(button.palette().color(QPalette::Button), DarkModePalette().color(QPalette::Button));
    // The button colour has changed, but the window colour stays what it was.
    EXPECT_EQ(button.palette().color(QPalette::Window), ownWindow);

    SetAppDarkMode(true);
    EXPECT_TRUE(DarkModeAllowForWindow(&button, false));
    EXPECT_EQ(button.palette().color(QPalette::Button), SystemPalette().color(QPalette::Button));
    // The application palette is shared by the tests of a process, so it is put back to light.
    SetAppDarkMode(false);
}
