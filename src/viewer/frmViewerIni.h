#pragma once

#include "foundation/uColors.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace foundation {
class TMemIniFile;
}

// The viewer window's options: one record per process, read from a section
// of the settings file (the viewer process uses Quillenmark.ini, section
// QuickView, beside the main program's own keys there), and written back
// into the same section of the current file, so keys the main program or
// another viewer wrote meanwhile are kept.
namespace viewer {

// The display modes of the viewer window; the numbers are also those of the
// ForcedViewModes setting.
enum TQMViewerMode {
    vQMmodeText = 0,
    vQMmodeBinary = 1,
    vQMmodeHex = 2,
    vQMmodeUnicode = 3,
    vQMmodeUHex = 4,
    vQMmodeRTF = 5,
    vQMmodeVideo = 6,
    vQMmodeOLE = 7,
    vQMmodeWeb = 8,
    vQMmodeSumatra = 9,
    vQMmodeImage = 10,
    vQMmodeWLX = 11,
};
constexpr int QMViewerModeCount = 12;

enum TQMOpenWithMode { vQMOpenWithAuto = 0, vQMOpenWithFull = 1, vQMOpenWithCompact = 2 };

struct TFrmViewerIni {
    int ViGotoMode = 0;
    bool ViDetectMode = true;
    TQMViewerMode ViModeToUse = vQMmodeText;
    bool ViTextWrap = false;
    int ViTextWidth = 80;
    bool ViTextPrintNonVisible = false;
    bool ViWebOffline = true;
    QString ViANSIFontName = QStringLiteral("COURIER NEW");
    int ViANSIFontSize = 8;
    foundation::TColor ViANSIFontColor = foundation::clWindowText;
    bool ViANSIFontBold = true;
    bool ViANSIFontItalic = false;
    int ViANSIFontCharSet = 1;
    QString ViOEMFontName = QStringLiteral("COURIER NEW");
    int ViOEMFontSize = 8;
    foundation::TColor ViOEMFontColor = foundation::clWindowText;
    bool ViOEMFontBold = true;
    bool ViOEMFontItalic = false;
    int ViOEMFontCharSet = 255;
    foundation::TColor ViTextColor = foundation::clWindow;
    foundation::TColor ViTextColorHex = 0x800000;
    foundation::TColor ViTextColorHex2 = 0xFF0000;
    foundation::TColor ViTextColorHexBack = foundation::clWindow;
    bool ViTextWidthFit = false;
    // Has no key of its own: always the binary mode's flag.
    bool ViTextWidthFitHex = false;
    int ViTextMaxLineLength = 1000;
    QString ViNyViewerOptionsExtText;
    QString ViNyViewerOptionsExtWeb;
    QString ViNyViewerOptionsExtRTF;
    // Sorted, lower case.
    QStringList ViPEExtensions = {QStringLiteral("386"), QStringLiteral("dll"), QStringLiteral("drv"),
                                  QStringLiteral("exe"), QStringLiteral("ocx"), QStringLiteral("sys"),
                                  QStringLiteral("vxd")};
    // Read only: never written.
    bool ViPluginsHighPriority = true;
    bool ViFindWholeWord = false;
    bool ViFindCaseSensitive = false;
    bool ViFindHexa = false;
    bool ViFindHighlightAll = false;
    foundation::TColor ViFindFailColor = 0xFF9999;
    // The media back-ends to try, as loaded; MMFrameworkOrder() is the
    // order that applies.
    QString ViMMFrameworkOrder = QStringLiteral("012");
    bool ViMMRepeat = true;
    bool ViMMShowMetadataPane = true;
    int ViMMAudioVisualizer = 2;
    bool ViMMAudioVisShowPresetName = false;
    TQMOpenWithMode ViOpenWithMode = vQMOpenWithAuto;
    // 0: the pane's own width.
    int PlaylistPanelWidth = 0;
    // No map is fetched until the user has chosen a map provider.
    bool ViMapsEnabled = false;
    // Replaces the map providers' servers (a local tile cache); empty: theirs.
    QString ViMapsServer;

    // Every key of Section; a missing file, section or key gives its default.
    void LoadFromIni(const foundation::TMemIniFile &Ini, const QString &Section);
    // Writes the viewer's keys into Section of Ini (the caller writes the
    // file), in a fixed order.
    void SaveToIni(foundation::TMemIniFile &Ini, const QString &Section) const;
    // Reads FileName's section; an unreadable file gives the defaults and a
    // warning in the log.
    void LoadFromFile(const QString &FileName, const QString &Section);
    // Merges the keys into the current FileName under its lock and replaces
    // it atomically; false (with the reason in the log) when that fails.
    bool SaveToFile(const QString &FileName, const QString &Section) const;

    // The back-end numbers MMFrameworkOrder names: distinct digits 0-2,
    // at least one; anything else gives the default order 0, 1, 2.
    QList<int> MMFrameworkOrder() const;
};

// A colour as settings store it: the name of a standard colour, else "$"
// and eight hexadecimal digits. ColorFromText answers Default for a text
// that is no colour.
QString ColorToText(foundation::TColor Color);
foundation::TColor ColorFromText(const QString &Text, foundation::TColor Default);

} // namespace viewer
