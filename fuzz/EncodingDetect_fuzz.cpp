// Guessing a text's encoding from its bytes: the settings and dialog
// helpers' detector, and the viewer's text-or-binary and UTF-8 tests.
#include "foundation/libMsgDlgFcts.h"
#include "support/FuzzSupport.h"
#include "viewer/engine/NyxFProc.h"
#include "viewer/engine/NyxUTF8Detect.h"

#include <QBuffer>
#include <QStringDecoder>

namespace {

// Qt's decoder refuses overlong forms, surrogates and code points above
// U+10FFFF, as the file-name codec does.
bool IsUtf8WithMultiByte(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error; otherwise a lone 0xC3 as last byte
    // would be held for a next call and pass as well-formed.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Storing the result as a QString is what runs the decoder, so this must come before
    // hasError() is asked, though the text itself is not used.
    const QString text = decoder.decode(bytes);
    // Where char is signed, 0xC3 is -61 and would fail the comparison without the cast.
    const bool multiByte = std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return quint8(c) >= 0x80; });
    return !decoder.hasError() && multiByte;
}

void CheckStreamDetector(const QByteArray &input)
{
    QBuffer device;
    device.setData(input);
    device.open(QIODevice::ReadOnly);
    // Plain ASCII and empty input are well-formed too, yet must give false here.
    fuzz::Expect(foundation::StreamLooksUTF8(device) == IsUtf8WithMultiByte(input),
                 "a stream looks like UTF-8 exactly when it is well-formed UTF-8 beyond ASCII");
    // The next detector is given the same device and relies on this position.
    fuzz::Expect(device.pos() == 0, "the detector puts the stream back to its start");
    foundation::DetectStreamEncoding(device);
}

void CheckViewerDetectors(const QByteArray &input)
{
    viewer::IsValidUtf8(input, false);
    viewer::IsValidUtf8(input, true);
    const viewer::TNyFileHandle file = viewer::OpenFileForRead(fuzz::WriteInputFile(QStringLiteral("fuzz.txt"), input));
    fuzz::Expect(file.IsValid(), "the input file opens");
    viewer::IsUnicodeBOM(file);
    viewer::IsUtf8BOM(file);
    viewer::IsRtfFile(file);
    viewer::IsWebText(file);
    bool isOEM = false;
    bool isUTF8 = false;
    // Both switches are off in the first round and on in the second; the mixed settings are not
    // run.
    for (const bool detect : {false, true})
        viewer::IsTextFile(file, 1, detect, detect, isOEM, isUTF8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    CheckStreamDetector(input);
    CheckViewerDetectors(input);
    return 0;
}
