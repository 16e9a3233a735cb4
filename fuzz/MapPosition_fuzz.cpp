// The position texts a file's metadata gives the map: any text may arrive
// where a number should be.
#include "support/FuzzSupport.h"
#include "viewer/uStaticMapPane.h"
#include "viewer/uViewerInfoPane.h"

#include <cmath>

using namespace viewer;

// The text is split at its first line break into latitude and longitude, which FormatCoordinate
// turns into the form used for tiles and map requests. Both of these may be refused with an empty
// optional; only accepted ones are checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QString input = QString::fromUtf8(fuzz::InputBytes(data, size));
    const qsizetype split = input.indexOf(u'\n');
    // Without a line break split is -1, and left(-1) gives the whole text, which leaves the
    // longitude empty.
    const QString latitude = FormatCoordinate(input.left(split));
    const QString longitude = FormatCoordinate(split < 0 ? QString() : input.mid(split + 1));
    const qsizetype point = latitude.indexOf(u'.');
    // The 7 includes the point: "1.123456" has 8 characters with the point at 1, and 8 - 1 = 7.
    fuzz::Expect(point < 0 || latitude.size() - point <= 7, "at most six decimals");
    for (const int zoom : {0, 13, 24}) {
        const std::optional<TMapTile> tile = LatLonToTile(latitude, longitude, zoom);
        if (!tile)
            continue;
        // The grid has 2^zoom tiles a side: 1 at zoom 0, 8192 at zoom 13.
        const double n = std::ldexp(1.0, zoom);
        fuzz::Expect(tile->Column >= 0 && tile->Column < n && tile->Row >= 0 && tile->Row < n,
                     "a tile lies on the grid");
    }
    for (int provider = 0; provider < 5; ++provider) {
        const std::optional<TMapRequest> request =
            BuildMapRequest(provider, provider % 2 == 1, latitude, longitude, 200, 150, input);
        if (!request)
            continue;
        fuzz::Expect(request->Url.scheme() == QLatin1String("https"), "positions leave only over HTTPS");
        fuzz::Expect(request->Url.isValid(), "a request is a valid address");
        const QPoint marker = MapMarkerPoint(request->Mercator, request->Column, request->Row, QSize(256, 256));
        // A width of 257 admits 0 to 256, so a marker on the far edge of the 256-pixel tile still
        // counts.
        fuzz::Expect(QRect(0, 0, 257, 257).contains(marker), "the marker lies on the tile");
    }
    return 0;
}
