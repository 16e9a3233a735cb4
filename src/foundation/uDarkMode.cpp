/*
 * Switches standard widgets between a dark palette and the desktop's own, for the whole
 * application or for one widget. InitDarkModeSupport has to run first: it saves the desktop
 * palette and sets DarkModeSupported, without which the switching functions do nothing. Both
 * switches then choose between DarkModePalette and SystemPalette.
 */
#include "foundation/uDarkMode.h"

#include "foundation/uColors.h"

#include <QApplication>
#include <QWidget>

#include <initializer_list>

namespace foundation {

quint32 DarkModeBuild = 0;
bool DarkModeSupported = false;

namespace {

// The roles a widget's theme decides; background and text belong to the
// skin colours and are left alone.
constexpr std::initializer_list<QPalette::ColorRole> NativeRoles = {
    QPalette::Button,     QPalette::ButtonText,      QPalette::Light,       QPalette::Midlight,
    QPalette::Mid,        QPalette::Dark,            QPalette::Shadow,      QPalette::Highlight,
    QPalette::HighlightedText, QPalette::Link,       QPalette::LinkVisited, QPalette::ToolTipBase,
    QPalette::ToolTipText, QPalette::PlaceholderText, QPalette::AlternateBase, QPalette::BrightText,
};

constexpr std::initializer_list<QPalette::ColorGroup> AllGroups = {
    QPalette::Active, QPalette::Inactive, QPalette::Disabled};

void copyNativeRoles(QWidget *window, const QPalette &source)
{
    // Starts from the widget's own palette, so that the roles outside NativeRoles, such as Window
    // and Text, keep their colours.
    QPalette palette = window->palette();
    for (const QPalette::ColorGroup group : AllGroups)
        for (const QPalette::ColorRole role : NativeRoles)
            palette.setColor(group, role, source.color(group, role));
    window->setPalette(palette);
}

QPalette makeDarkPalette()
{
    const QColor window(0x20, 0x20, 0x20);
    const QColor base(0x19, 0x19, 0x19);
    const QColor text(0xF0, 0xF0, 0xF0);
    const QColor disabledText(0x80, 0x80, 0x80);
    const QColor button(0x33, 0x33, 0x33);
    QPalette palette(text, button, button.lighter(140), button.darker(160), button.darker(120),
                     text, Qt::white, base, window);
    // Without a group, setColor writes the role for all three groups at once.
    palette.setColor(QPalette::Midlight, button.lighter(120));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::AlternateBase, QColor(0x2B, 0x2B, 0x2B));
    palette.setColor(QPalette::Highlight, QColor(0x26, 0x4F, 0x78));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x4C, 0xC2, 0xFF));
    palette.setColor(QPalette::LinkVisited, QColor(0xB4, 0x9C, 0xFF));
    palette.setColor(QPalette::ToolTipBase, QColor(0x2B, 0x2B, 0x2B));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    // Has to follow the constructor, which gives the disabled group the normal text colour as
    // well.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

} // namespace

QPalette DarkModePalette()
{
    // One shared instance, so that installing it again is seen as no change.
    static const QPalette dark = makeDarkPalette();
    return dark;
}

void InitDarkModeSupport()
{
    // A program with a plain QCoreApplication, or with none yet, has no widget palette to switch.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Comes before support is switched on: once SetAppDarkMode has run, the application palette
    // may be the dark one, and remembering that would leave no way back to light.
    RememberSystemPalette();
    DarkModeSupported = true;
}

bool DarkModeAllowForWindow(QWidget *window, bool allow)
{
    if (!DarkModeSupported || !window)
        return false;
    // Light mode copies the desktop's colours in explicitly; it does not clear the widget's
    // palette.
    copyNativeRoles(window, allow ? DarkModePalette() : SystemPalette());
    return true;
}

bool IsHighContrastOn()
{
    return false;
}

void SetAppDarkMode(bool allow)
{
    if (!DarkModeSupported)
        return;
    QApplication::setPalette(allow ? DarkModePalette() : SystemPalette());
}

void SetTitleBarDarkMode(QWidget *, bool)
{
}

} // namespace foundation
