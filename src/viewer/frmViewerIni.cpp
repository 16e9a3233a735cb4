/*
 * Moves the viewer's options between a TFrmViewerIni record and one section of an ini file.
 * LoadFromFile opens the file and hands it to LoadFromIni, which reads the keys and pulls mode
 * numbers that are out of range back to a default. SaveToFile opens the file for update, lets
 * SaveToIni change the keys in memory, and only then calls UpdateFile to write them out. File
 * errors are caught in these two outer methods and end up in the log, so callers see defaults or
 * false rather than an exception. The two colour functions convert between a number and its stored
 * text.
 */
#include "viewer/frmViewerIni.h"

#include "foundation/uIniFiles.h"

#include <QLoggingCategory>

#include <algorithm>

namespace viewer {

namespace {

Q_LOGGING_CATEGORY(lcViewerIni, "quillenmark.viewer.settings")

constexpr quint32 SaveLockTimeoutMs = 3000;

// Values hold blue in the high byte and red in the low one: clRed is 0x0000FF, clNavy 0x800000.
// ColorToText takes the first entry with an equal value, so the order decides which name is
// written if two entries share one.
const struct {
    const char *Name;
    foundation::TColor Color;
} NamedColors[] = {
    {"clBlack", 0x000000},  {"clMaroon", 0x000080}, {"clGreen", 0x008000},   {"clOlive", 0x008080},
    {"clNavy", 0x800000},   {"clPurple", 0x800080}, {"clTeal", 0x808000},    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},    {"clLime", 0x00FF00},    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},   {"clWhite", 0xFFFFFF},
    {"clWindow", foundation::clWindow}, {"clWindowText", foundation::clWindowText},
};

// Turns a list such as " EXE,, dll " into "dll", "exe". Repeated items are kept.
QStringList SortedExtensions(const QString &CommaList)
{
    QStringList items;
    for (const QString &item : CommaList.split(u',', Qt::SkipEmptyParts))
        items << item.trimmed().toLower();
    // SkipEmptyParts drops only parts without characters; a part of blanks becomes empty after
    // trimming and is removed here.
    items.removeAll(QString());
    std::sort(items.begin(), items.end());
    return items;
}

// A number from the file may lie outside the enum, so it is checked before the cast: 2 gives
// vQMOpenWithCompact, 3 or -1 gives vQMOpenWithAuto.
TQMOpenWithMode OpenWithModeFrom(int Value)
{
    return Value >= vQMOpenWithAuto && Value <= vQMOpenWithCompact ? TQMOpenWithMode(Value) : vQMOpenWithAuto;
}

// QMViewerModeCount is the first number refused: 11 is still vQMmodeWLX, 12 becomes vQMmodeText. A
// new mode needs the count raised, or it would load as text.
TQMViewerMode ViewerModeFrom(int Value)
{
    return Value >= 0 && Value < QMViewerModeCount ? TQMViewerMode(Value) : vQMmodeText;
}

} // namespace

QString ColorToText(foundation::TColor Color)
{
    for (const auto &named : NamedColors)
        if (named.Color == Color)
            return QLatin1String(named.Name);
    // Eight digits padded with zeros, so 0xFF9999 becomes "$00FF9999"; ColorFromText reads the
    // same form back.
    return QStringLiteral("$%1").arg(quint32(Color), 8, 16, QLatin1Char('0')).toUpper();
}

// Takes a name in any letter case, "$" with hexadecimal digits, or a plain decimal number:
// "clnavy", "$00800000" and "8388608" all give 0x800000.
foundation::TColor ColorFromText(const QString &Text, foundation::TColor Default)
{
    const QString text = Text.trimmed();
    for (const auto &named : NamedColors)
        if (text.compare(QLatin1String(named.Name), Qt::CaseInsensitive) == 0)
            return named.Color;
    // toUInt clears ok for empty text, stray characters, a minus sign or a number beyond 32 bits,
    // and each of these leads to Default.
    bool ok = false;
    const quint32 value = text.startsWith(u'$') ? text.mid(1).toUInt(&ok, 16) : text.toUInt(&ok, 10);
    return ok ? foundation::TColor(value) : Default;
}

// Checks the text on each call, since loading stores it unchecked. A shorter order is kept as it
// is: "20" gives 2, 0 and leaves 1 out. A single bad character rejects the whole text, so "0,1"
// and "011" both give 0, 1, 2.
QList<int> TFrmViewerIni::MMFrameworkOrder() const
{
    // An empty or repeated order would leave the player without a back-end
    // to try or trying one twice.
    QList<int> order;
    for (const QChar digit : ViMMFrameworkOrder) {
        const int value = digit.digitValue();
        if (value < 0 || value > 2 || order.contains(value))
            return {0, 1, 2};
        order << value;
    }
    return order.isEmpty() ? QList<int>{0, 1, 2} : order;
}

void TFrmViewerIni::LoadFromIni(const foundation::TMemIniFile &Ini, const QString &Section)
{
    // A fresh record supplies the fallbacks, so values this object held before the call cannot
    // leak into keys that are absent.
    const TFrmViewerIni defaults;
    const auto integer = [&](const char *Key, int Default) { return Ini.ReadInteger(Section, QLatin1String(Key), Default); };
    const auto boolean = [&](const char *Key, bool Default) { return Ini.ReadBool(Section, QLatin1String(Key), Default); };
    const auto text = [&](const char *Key, const QString &Default) {
        return Ini.ReadString(Section, QLatin1String(Key), Default);
    };
    // Only 0 to 3 are accepted; another number falls back to 0 instead of being clamped to the
    // nearest end.
    ViGotoMode = integer("TextGotoMode", 0);
    if (ViGotoMode < 0 || ViGotoMode > 3)
        ViGotoMode = 0;
    ViDetectMode = boolean("ModeDetect", true);
    ViModeToUse = ViewerModeFrom(integer("ModeToUse", vQMmodeText));
    ViTextWrap = boolean("TextWrap", false);
    ViTextWidth = integer("TextWidth", defaults.ViTextWidth);
    ViTextPrintNonVisible = boolean("TextPrintNonVisible", false);
    ViWebOffline = boolean("WebOffline", true);
    ViANSIFontName = text("TextFontName", defaults.ViANSIFontName);
    ViANSIFontSize = integer("TextFontSize", defaults.ViANSIFontSize);
    ViANSIFontColor = integer("TextFontColor", defaults.ViANSIFontColor);
    ViANSIFontBold = boolean("TextFontStyleBold", true);
    ViANSIFontItalic = boolean("TextFontStyleItalic", false);
    ViANSIFontCharSet = integer("TextFontCharset", defaults.ViANSIFontCharSet);
    ViOEMFontName = text("TextFontOemName", defaults.ViOEMFontName);
    ViOEMFontSize = integer("TextFontOemSize", defaults.ViOEMFontSize);
    ViOEMFontColor = integer("TextFontOemColor", defaults.ViOEMFontColor);
    ViOEMFontBold = boolean("TextFontOemStyleBold", true);
    ViOEMFontItalic = boolean("TextFontOemStyleItalic", false);
    ViOEMFontCharSet = integer("TextFontOemCharset", defaults.ViOEMFontCharSet);
    ViTextColor = integer("TextBackColor", defaults.ViTextColor);
    ViTextColorHex = integer("TextHexColor1", defaults.ViTextColorHex);
    ViTextColorHex2 = integer("TextHexColor2", defaults.ViTextColorHex2);
    ViTextColorHexBack = integer("TextHexColorBack", defaults.ViTextColorHexBack);
    ViTextWidthFit = boolean("TextWidthFit", false);
    // Must follow the line above, because it copies the value just loaded.
    ViTextWidthFitHex = ViTextWidthFit;
    ViTextMaxLineLength = integer("TextMaxLineLength", defaults.ViTextMaxLineLength);
    ViNyViewerOptionsExtText = text("ExtText", QString());
    ViNyViewerOptionsExtWeb = text("ExtInternet", QString());
    ViNyViewerOptionsExtRTF = text("ExtRTF", QString());
    // The default list goes through the same sorting as a stored one, which yields the order of
    // the field's initial value: 386, dll, drv, exe, ocx, sys, vxd.
    ViPEExtensions = SortedExtensions(text("ExtPE", QStringLiteral("exe,dll,ocx,drv,vxd,sys,386")));
    ViFindWholeWord = boolean("FindWholeWord", false);
    ViFindCaseSensitive = boolean("CaseSensitive", false);
    ViFindHexa = boolean("FindHexa", false);
    ViFindHighlightAll = boolean("FindHighlightAll", false);
    // Stored as text through ColorToText, while the other colours here are plain integers. The
    // default text and the default field are the same colour, 0xFF9999.
    ViFindFailColor = ColorFromText(text("FindFailColor", QStringLiteral("$00FF9999")), defaults.ViFindFailColor);
    ViMMRepeat = boolean("RepeatMultimediaPlaylist", true);
    PlaylistPanelWidth = std::max(0, integer("PlaylistPanelWidth", 0));
    ViMMFrameworkOrder = text("MMFrameworkOrder", defaults.ViMMFrameworkOrder);
    ViMMShowMetadataPane = boolean("MMShowMetadataPane", true);
    ViMMAudioVisualizer = integer("MMAudioVisualType", defaults.ViMMAudioVisualizer);
    ViMMAudioVisShowPresetName = boolean("MMAudioVisShowPresetName", false);
    ViPluginsHighPriority = boolean("PluginsHighPriority", true);
    ViOpenWithMode = OpenWithModeFrom(integer("OpenWithMode", vQMOpenWithAuto));
    ViMapsEnabled = boolean("MapsEnabled", false);
    ViMapsServer = text("MapsServer", QString());
}

// The key spellings must match those in LoadFromIni; nothing else ties the two lists together, so
// a new option that is to be kept needs a line in both.
void TFrmViewerIni::SaveToIni(foundation::TMemIniFile &Ini, const QString &Section) const
{
    const auto integer = [&](const char *Key, int Value) { Ini.WriteInteger(Section, QLatin1String(Key), Value); };
    const auto boolean = [&](const char *Key, bool Value) { Ini.WriteBool(Section, QLatin1String(Key), Value); };
    const auto text = [&](const char *Key, const QString &Value) { Ini.WriteString(Section, QLatin1String(Key), Value); };
    integer("TextGotoMode", ViGotoMode);
    boolean("ModeDetect", ViDetectMode);
    // With detection on, the mode is not written, and a ModeToUse key already in the section stays
    // as it was.
    if (!ViDetectMode)
        integer("ModeToUse", ViModeToUse);
    boolean("TextWrap", ViTextWrap);
    integer("TextWidth", ViTextWidth);
    boolean("TextPrintNonVisible", ViTextPrintNonVisible);
    boolean("WebOffline", ViWebOffline);
    text("TextFontName", ViANSIFontName);
    integer("TextFontSize", ViANSIFontSize);
    integer("TextFontColor", ViANSIFontColor);
    boolean("TextFontStyleBold", ViANSIFontBold);
    boolean("TextFontStyleItalic", ViANSIFontItalic);
    integer("TextFontCharset", ViANSIFontCharSet);
    text("TextFontOemName", ViOEMFontName);
    integer("TextFontOemSize", ViOEMFontSize);
    integer("TextFontOemColor", ViOEMFontColor);
    boolean("TextFontOemStyleBold", ViOEMFontBold);
    boolean("TextFontOemStyleItalic", ViOEMFontItalic);
    integer("TextFontOemCharset", ViOEMFontCharSet);
    integer("TextBackColor", ViTextColor);
    integer("TextHexColor1", ViTextColorHex);
    integer("TextHexColor2", ViTextColorHex2);
    integer("TextHexColorBack", ViTextColorHexBack);
    boolean("TextWidthFit", ViTextWidthFit);
    integer("TextMaxLineLength", ViTextMaxLineLength);
    text("MMFrameworkOrder", ViMMFrameworkOrder);
    text("ExtText", ViNyViewerOptionsExtText);
    text("ExtInternet", ViNyViewerOptionsExtWeb);
    text("ExtRTF", ViNyViewerOptionsExtRTF);
    text("ExtPE", ViPEExtensions.join(u','));
    boolean("FindWholeWord", ViFindWholeWord);
    boolean("CaseSensitive", ViFindCaseSensitive);
    boolean("FindHexa", ViFindHexa);
    boolean("FindHighlightAll", ViFindHighlightAll);
    text("FindFailColor", ColorToText(ViFindFailColor));
    boolean("MMShowMetadataPane", ViMMShowMetadataPane);
    integer("MMAudioVisualType", ViMMAudioVisualizer);
    boolean("MMAudioVisShowPresetName", ViMMAudioVisShowPresetName);
    boolean("RepeatMultimediaPlaylist", ViMMRepeat);
    // Zero stands for the pane's own width and is not a size to store.
    if (PlaylistPanelWidth > 0)
        integer("PlaylistPanelWidth", PlaylistPanelWidth);
    boolean("MapsEnabled", ViMapsEnabled);
    if (!ViMapsServer.isEmpty())
        text("MapsServer", ViMapsServer);
    integer("OpenWithMode", ViOpenWithMode);
}

void TFrmViewerIni::LoadFromFile(const QString &FileName, const QString &Section)
{
    try {
        LoadFromIni(foundation::TMemIniFile(FileName), Section);
    } catch (const foundation::EIniFileError &error) {
        // The whole record is reset, since the object may still hold values from before this call.
        qCWarning(lcViewerIni, "viewer settings not read, defaults used: %s", error.what());
        *this = TFrmViewerIni();
    }
}

bool TFrmViewerIni::SaveToFile(const QString &FileName, const QString &Section) const
{
    // Filled by OpenForUpdate when it yields no file, or from the exception below; both paths meet
    // at the warning at the end.
    QString reason;
    try {
        // A failure to write them, told later, goes to the log as one now.
        const auto logFailure = [](const QString &Message) {
            qCWarning(lcViewerIni, "viewer settings not saved: %s", qUtf8Printable(Message));
        };
        if (const auto ini = foundation::TMemIniFile::OpenForUpdate(FileName, SaveLockTimeoutMs, &reason, logFailure)) {
            SaveToIni(*ini, Section);
            // SaveToIni has changed only the copy in memory, so the file gets the new keys here.
            // An exception from this call skips the return and is reported as a failed save.
            ini->UpdateFile();
            return true;
        }
    } catch (const foundation::EIniFileError &error) {
        reason = error.Message();
    }
    qCWarning(lcViewerIni, "viewer settings not saved to %s: %s", qUtf8Printable(FileName), qUtf8Printable(reason));
    return false;
}

} // namespace viewer
