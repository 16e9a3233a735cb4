// Playlist files of other players: M3U, PLS, MPCPL, LAP, ASX, XSPF, WPL and
// iTunes XML. The first byte picks the format, the rest is the file.
#include "support/FuzzSupport.h"
#include "viewer/media/uPlaylistReaders.h"

using namespace viewer;

// The file is read as the format picked, whatever it really holds; the type found by
// DetectPlaylistTypeOf is checked but does not steer the reading. The entries that come out are
// then resolved against the fixed folder "/lists".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    if (size == 0)
        return 0;
    const QByteArray input = fuzz::InputBytes(data + 1, size - 1);
    // The + 1 brings ptiTunesXML itself into the range of the modulo.
    const TQMPlaylistType type = TQMPlaylistType(data[0] % (ptiTunesXML + 1));
    const TQMPlaylistType detected = DetectPlaylistTypeOf(input, QStringLiteral("/lists/x.m3u8"));
    fuzz::Expect(detected != ptUnk, "a known extension always gives a type");
    QStringList entries;
    QString error, cut;
    const bool ok = ReadPlaylistEntries(type, input, QStringLiteral("/lists/x.m3u8"), entries, error, cut);
    fuzz::Expect(ok || !error.isEmpty(), "a refused playlist says why");
    fuzz::Expect(entries.size() <= MaxPlaylistEntries, "the entries are bounded");
    fuzz::Expect(cut.isEmpty() || entries.size() == MaxPlaylistEntries, "only a full list is cut");
    for (const QString &entry : entries) {
        fuzz::Expect(!entry.isEmpty() && entry == entry.trimmed(), "entries are trimmed and not empty");
        const QString path = MakeAbsolutePath(QStringLiteral("/lists"), entry);
        // What fails here is an accepted path that is still relative after MakeAbsolutePath: one
        // with no leading slash or backslash and no colon.
        if (IsAcceptedPlaylistEntry(path) && !path.startsWith(u'/') && !path.startsWith(u'\\') && !path.contains(u':'))
            fuzz::Expect(false, "a relative entry ends up under the playlist's folder");
    }
    return 0;
}
