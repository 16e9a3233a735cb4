// The multi-mode viewer's choice of mode from a file's first bytes, under
// settings taken from the input's first byte.
#include "support/FuzzSupport.h"
#include "viewer/NyViewerDetect.h"

namespace {

// Each bit of the byte steers one choice, so mutating a single byte reaches many combinations.
// Byte 0, also used for an empty input, disables no mode and turns on confirmation and both the
// OEM and UTF-8 tests.
viewer::TNyViewerDetectSettings SettingsFrom(quint8 AByte)
{
    viewer::TNyViewerDetectSettings settings;
    // Bits 1 to 4 go into the set unshifted; bit 0 is masked out because it steers the
    // confirmation below.
    settings.ModesDisabledForDetect = viewer::TNyViewerModes::FromBits(quint16(AByte & 0x1E));
    settings.ModeUndetectedCfm = (AByte & 0x01) == 0;
    settings.TextDetectOEM = (AByte & 0x20) == 0;
    settings.TextDetectUTF8 = (AByte & 0x40) == 0;
    // Bit 7 changes size and limit together: 0x80 gives 1 and 2, a clear bit gives 4 and 0.
    settings.TextDetectSize = (AByte & 0x80) ? 1 : 4;
    settings.TextDetectLimit = (AByte & 0x80) ? 2 : 0;
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    // The first byte is not removed: it also stays in the file as content.
    const viewer::TNyViewerDetectSettings settings = SettingsFrom(input.isEmpty() ? 0 : quint8(input[0]));
    const QString file = fuzz::WriteInputFile(QStringLiteral("input"), input);
    // With the OEM test off, the encoding must come back as exactly this value.
    constexpr viewer::TNyEncoding previous = 7;
    const viewer::TNyViewerDetection detection =
        viewer::DetectViewerMode(file, settings, viewer::DefaultNyViewerOptions(), previous);
    fuzz::Expect(detection.Mode != viewer::vmodeWLX, "no plug-in, no plug-in mode");
    fuzz::Expect(detection.Mode == viewer::vmodeNone || detection.Undetected
                     || !settings.ModesDisabledForDetect.Contains(detection.Mode),
                 "a disabled mode is never detected");
    fuzz::Expect(!detection.Undetected || (detection.Mode == settings.ModeUndetected && !settings.ModeUndetectedCfm),
                 "only the fallback is reported as undetected");
    fuzz::Expect(settings.TextDetectOEM ? detection.TextEncoding <= viewer::CodepageIndexOem
                                        : detection.TextEncoding == previous,
                 "the encoding is ANSI or OEM when tested, else kept");
    fuzz::Expect(!input.isEmpty() || detection.Mode == viewer::vmodeNone, "an empty file is never recognised");
    return 0;
}
