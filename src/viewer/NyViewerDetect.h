#pragma once

#include "viewer/engine/NyxCodepages.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <initializer_list>

// How the multi-mode viewer picks a mode for a file: the process-wide
// extension lists, then the file's first bytes, then a fallback. Pure: it
// reads the file and the lists, nothing else.
namespace viewer {

// Declaration order is the stored ordinal.
enum TNyViewerMode {
    vmodeNone,
    vmodeText,
    vmodeBinary,
    vmodeHex,
    vmodeUnicode,
    vmodeRTF,
    vmodeMedia,
    vmodeWeb,
    vmodeWLX
};
constexpr int NyViewerModeCount = vmodeWLX + 1;

// A set of modes; stored as 2 bytes, bit n standing for the mode of ordinal n.
class TNyViewerModes {
public:
    constexpr TNyViewerModes() = default;
    constexpr TNyViewerModes(std::initializer_list<TNyViewerMode> AModes)
    {
        for (const TNyViewerMode mode : AModes)
            FBits = quint16(FBits | Bit(mode));
    }
    constexpr bool Contains(TNyViewerMode AMode) const { return (FBits & Bit(AMode)) != 0; }
    constexpr quint16 Bits() const { return FBits; }
    static constexpr TNyViewerModes FromBits(quint16 ABits)
    {
        TNyViewerModes modes;
        modes.FBits = quint16(ABits & ((1u << NyViewerModeCount) - 1));
        return modes;
    }

private:
    static constexpr quint16 Bit(TNyViewerMode AMode) { return quint16(1u << AMode); }
    quint16 FBits = 0;
};

constexpr bool IsTextViewerMode(TNyViewerMode AMode)
{
    return AMode >= vmodeText && AMode <= vmodeUnicode;
}

// Comma-separated extensions without dots, matched without regard to case;
// blanks are part of an entry.
struct TNyViewerGlobalOptions {
    QByteArray ExtText;
    QByteArray ExtRTF;
    QByteArray ExtImages;
    QByteArray ExtMedia;
    QByteArray ExtInet;
    QByteArray ExtOoo;
    QByteArray ExtMso;
    bool ExtImagesUse = true;
    bool ExtMediaUse = true;
    bool ExtInetUse = true;
    bool ExtOooUse = true;
    bool ExtMsoUse = true;
};

TNyViewerGlobalOptions DefaultNyViewerOptions();
// Shared by every viewer of the process (GUI thread only), made with the
// defaults on first use.
TNyViewerGlobalOptions &NyViewerOptions();

// The lists detection uses, built from the options on each call.
QByteArray EffectiveExtText(const TNyViewerGlobalOptions &AOptions);
QByteArray EffectiveExtRTF(const TNyViewerGlobalOptions &AOptions);
QByteArray EffectiveExtImages(const TNyViewerGlobalOptions &AOptions);
QByteArray EffectiveExtMedia(const TNyViewerGlobalOptions &AOptions);
QByteArray EffectiveExtWeb(const TNyViewerGlobalOptions &AOptions);

// The viewer's own detection settings.
struct TNyViewerDetectSettings {
    TNyViewerModes ModesDisabledForDetect;
    TNyViewerMode ModeUndetected = vmodeBinary;
    bool ModeUndetectedCfm = true;
    bool TextDetect = true;
    quint32 TextDetectSize = 4;  // kilobytes read by the text test
    quint32 TextDetectLimit = 0; // larger files (kilobytes) are not tested; 0 = no limit
    bool TextDetectOEM = true;
    bool TextDetectUTF8 = true;
    bool PluginsHighPriority = true;
};

struct TNyViewerDetection {
    TNyViewerMode Mode = vmodeNone;
    TNyEncoding TextEncoding = CodepageIndexAnsi;
    // Nothing matched and the fallback mode was taken without asking: the
    // viewer says so in its error strip.
    bool Undetected = false;
};

// Asks the lister plug-ins to show the file; true when one did.
using TNyOpenByPlugins = std::function<bool()>;

// The mode for the file. AEncoding is the viewer's current text encoding,
// kept unless the OEM test decides it. APlugins may be empty.
TNyViewerDetection DetectViewerMode(const QString &AFileName, const TNyViewerDetectSettings &ASettings,
                                    const TNyViewerGlobalOptions &AOptions, TNyEncoding AEncoding,
                                    const TNyOpenByPlugins &APlugins = {});

// The content tests alone: a mode, or vmodeNone when the bytes decide
// nothing (also when the file cannot be read).
TNyViewerMode SniffViewerMode(const QString &AFileName, const TNyViewerDetectSettings &ASettings,
                              TNyEncoding &AEncoding);

} // namespace viewer
