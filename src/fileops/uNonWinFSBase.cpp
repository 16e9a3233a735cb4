/*
 * Holds the process-wide set of screen callbacks and the stateless helpers container handlers
 * share: blank record defaults, capability tests, and size and attribute texts. Registration and
 * lookup both go through one static object, so a reference handed out earlier sees a later
 * replacement.
 */
#include "fileops/uNonWinFSBase.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/uColorValues.h"

namespace fileops {

namespace {

TNonFSScreenHooks &RegisteredHooks()
{
    // Built on the first call, so registering does not depend on the initialisation order of other
    // static objects.
    static TNonFSScreenHooks Hooks;
    return Hooks;
}

} // namespace

void RegisterNonFSScreenHooks(TNonFSScreenHooks Hooks)
{
    RegisteredHooks() = std::move(Hooks);
}

const TNonFSScreenHooks &NonFSScreenHooks()
{
    return RegisteredHooks();
}

void SetNonFSDefaults(TFSItem &Item)
{
    Item.Empty = true;
    Item.TextColor = foundation::clNone;
    Item.ImageIndex = Item.OpenImageIndex = Item.ClosedImageIndex = -1;
    Item.OverlayIndex = -1;
}

bool CompareCapsToNonFSCaps(int HandlerCaps, TNonWinFSCaps CapsToMatch)
{
    switch (CapsToMatch) {
    case nwcCanGet:
        return true;
    case nwcCanPut:
        // Either bit is enough: a word with only PK_CAPS_NEW can put but not modify.
        return (HandlerCaps & (PK_CAPS_NEW | PK_CAPS_MODIFY)) != 0;
    case nwcCanPutMultiple:
        return (HandlerCaps & PK_CAPS_MULTIPLE) != 0;
    case nwcCanModify:
        return (HandlerCaps & PK_CAPS_MODIFY) != 0;
    case nwcPriorToSystem:
        // The one inverted test: a word of 0 grants this.
        return (HandlerCaps & PK_CAPS_HIDE) == 0;
    case nwcCanCreate:
        return (HandlerCaps & PK_CAPS_NEW) != 0;
    case nwcHasOptions:
        return (HandlerCaps & PK_CAPS_OPTIONS) != 0;
    case nwcCanDetect:
        return (HandlerCaps & PK_CAPS_BY_CONTENT) != 0;
    case nwcCanSearchContent:
        return (HandlerCaps & PK_CAPS_SEARCHTEXT) != 0;
    case nwcCanEncrypt:
        return (HandlerCaps & PK_CAPS_ENCRYPT) != 0;
    }
    return false;
}

QString ConvertSizeToString(double Size, TSizeDisp SizeDisp)
{
    if (SizeDisp != sdDynamic)
        return foundation::FormatFileSize(int(SizeDisp), Size);
    int unit = sdB;
    // The comparison is strict, so 1024 stays in bytes while 1536 moves to KB; Size itself is
    // passed on undivided.
    for (double value = Size; value > 1024 && unit < sdGB; value /= 1024)
        ++unit;
    return foundation::FormatFileSize(unit, Size);
}

QString AttributesToLetters(quint32 Attributes)
{
    // Table order fixes letter order: 0x21 gives "RA"; unlisted bits add nothing.
    static constexpr struct {
        quint32 Bit;
        char Letter;
    } letters[] = {{0x1, 'R'}, {0x2, 'H'}, {0x4, 'S'}, {0x20, 'A'}, {0x800, 'C'}};
    QString text;
    for (const auto &letter : letters) {
        if (Attributes & letter.Bit)
            text += QLatin1Char(letter.Letter);
    }
    return text;
}

} // namespace fileops
