// Bytes that arrive on the viewer connection, from either end: read in
// pieces of any size, a frame is either refused as damaged or read into a
// message that writes back to the very same frame.
#include "viewer/uViewerIPC.h"
#include "support/FuzzSupport.h"

using namespace viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::InputBytes(data, size);
    // The first byte chooses the size of the pieces the bytes come in.
    const qsizetype piece = input.isEmpty() ? 1 : 1 + quint8(input.at(0)) % 64;
    TIPCFrameReader reader;
    QByteArray consumed;
    for (qsizetype offset = 1; offset < input.size() && !reader.Damaged(); offset += piece) {
        reader.Append(input.mid(offset, piece));
        while (const std::optional<TIPCMessage> message = reader.Next()) {
            const QByteArray frame = EncodeIPCMessage(*message);
            TIPCFrameReader again;
            again.Append(frame);
            const std::optional<TIPCMessage> reread = again.Next();
            fuzz::Expect(reread && reread->ID == message->ID && reread->Values == message->Values,
                         "a message read is written back to a frame that reads the same");
            consumed += frame;
        }
    }
    fuzz::Expect(consumed.size() <= input.size(), "no message is made of nothing");
    return 0;
}
