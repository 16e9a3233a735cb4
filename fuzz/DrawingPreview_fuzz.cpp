// Preview bitmaps inside drawing files: the whole file through the preview
// reader, and the input as one bitmap entry.
#include "foundation/uDWGView.h"
#include "support/FuzzSupport.h"

using namespace foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    DWGBitmapOfEntry(input);

    TDWGView view;
    bool noPreview = false;
    view.OnNoPreview = [&noPreview](TDWGView &) { noPreview = true; };
    try {
        view.SetDWGFile(fuzz::WriteInputFile(QStringLiteral("fuzz.dwg"), input));
        fuzz::Expect(noPreview == view.Picture().isNull(), "no picture is announced as no preview");
        DWGReleaseName(view.DWGVersion());
    } catch (const EDWGReadError &) {
    }
    return 0;
}
