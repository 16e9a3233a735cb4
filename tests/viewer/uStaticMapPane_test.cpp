/*
 * Tests the map pane from its arithmetic up to the download. The StaticMap tests call the free
 * functions directly: a position becomes a tile, the tile a request URL, and the picture a cropped
 * image with a marker. The StaticMapPaneTest cases drive a real pane against a small HTTP server
 * on the loopback address, which records the paths asked for and answers as the test chooses. Both
 * ends share the test's thread, so the server answers only while WaitUntil handles events.
 */
#include "viewer/uStaticMapPane.h"

#include "foundation/uSettings.h"
#include "support/EventWait.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace viewer;

namespace {

// A tile server on this machine: records each request's path and answers
// with a fixed 256-pixel PNG, a 404, not at all, or with 64 MiB sent as fast
// as the client takes them.
class LoopbackTileServer : public QTcpServer {
public:
    // aText answers 200 with a body that is no picture, so the failure shows only on decoding,
    // whereas aNotFound already fails by its status.
    enum TAnswer { aPng, aNotFound, aText, aNever, aHuge };
    static constexpr qint64 HugeSize = qint64(64) << 20;
    TAnswer Answer = aPng;
    // Counts the bytes handed to the socket, which may run ahead of what the client has read. It
    // is not reset between replies, so it suits one huge reply per server.
    qint64 HugeSent = 0;
    // Filled before the answer is chosen, so a request that gets no reply is recorded too.
    QStringList Paths;
    // Guarded pointers, because the sockets delete themselves after disconnecting and their
    // entries then turn null.
    QList<QPointer<QTcpSocket>> Open;

    LoopbackTileServer()
    {
        // Without a port given, the system picks a free one, and Base() reads it back. Test runs
        // side by side therefore do not collide.
        listen(QHostAddress::LocalHost);
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(QColor(10, 20, 30));
        QBuffer buffer(&FPng);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = nextPendingConnection()) {
                Open << socket;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl Base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

private:
    void Serve(QTcpSocket *Socket)
    {
        // A request may arrive in pieces, so they are gathered until the blank line that ends the
        // headers. The buffer belongs to the server and not to a socket, so requests must come one
        // after the other.
        FRequest += Socket->readAll();
        if (!FRequest.contains("\r\n\r\n"))
            return;
        // The first line reads like "GET /13/4148/2818.png HTTP/1.1", so the second word is the
        // path. value(1) gives an empty entry if the line has no second word.
        const QList<QByteArray> words = FRequest.left(FRequest.indexOf("\r\n")).split(' ');
        FRequest.clear();
        Paths << QString::fromLatin1(words.value(1));
        QByteArray body = Answer == aPng ? FPng : QByteArray("not a picture");
        QByteArray status = Answer == aNotFound ? "404 Not Found" : "200 OK";
        if (Answer == aNever)
            return;
        if (Answer == aHuge) {
            SendHuge(Socket);
            return;
        }
        Socket->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the bytes already written have gone out, so the reply is not cut
        // short.
        Socket->disconnectFromHost();
    }

    // No length is announced: the client learns the size as it comes.
    void SendHuge(QTcpSocket *Socket)
    {
        // 256 KiB a piece, so the 64 MiB take 256 pieces if the client reads them all.
        constexpr qint64 piece = qint64(256) << 10;
        Socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
        const auto more = [this, Socket] {
            // Waits while more than one piece is still queued, which keeps the server's own buffer
            // to about two pieces and lets HugeSent follow the client's pace. Without it the whole
            // reply would be queued at once and the count would say nothing about when the client
            // stopped.
            if (Socket->bytesToWrite() > piece || HugeSent >= HugeSize)
                return;
            Socket->write(QByteArray(piece, 'p'));
            HugeSent += piece;
            if (HugeSent >= HugeSize)
                Socket->disconnectFromHost();
        };
        connect(Socket, &QTcpSocket::bytesWritten, Socket, more);
        // Sends the first piece; the later ones follow as bytesWritten reports progress.
        more();
    }

    QByteArray FPng;
    QByteArray FRequest;
};

class StaticMapPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The chosen service is a global setting, so it is kept here and put back in TearDown for
        // the tests that follow.
        FSavedService = foundation::StaticMapsService;
        foundation::StaticMapsService = 0;
        FPane = std::make_unique<TStaticMapPane>();
        FPane->resize(220, 300);
        // The fixed size decides the crop: a 256-pixel tile is cut to 200 by 150.
        FPane->ImgMap()->setFixedSize(200, 150);
        FPane->Server = FServer.Base();
        // Read anew at each call, so a test can change FCurrent to act as if the user had moved on
        // to another file.
        FPane->CurrentFile = [this] { return FCurrent; };
        FPane->show();
    }
    void TearDown() override
    {
        // The pane goes before the setting is restored and while FCurrent still exists. Left to
        // the members' own order, FCurrent would be destroyed first, although the pane's callback
        // reads it.
        FPane.reset();
        foundation::StaticMapsService = FSavedService;
    }

    // True once the pane has said how the download ended.
    bool RequestAndWait(const QString &Latitude, const QString &Longitude, bool &Shown)
    {
        // Attached before the request, so that a signal sent early is not missed.
        QSignalSpy finished(FPane.get(), &TStaticMapPane::MapFinished);
        if (!FPane->RequestMap(FCurrent, Latitude, Longitude))
            return false;
        if (!WaitUntil([&] { return !finished.isEmpty(); }))
            return false;
        // The signal's first argument tells whether a map is shown. Shown keeps its old value when
        // the request is refused or the wait runs out.
        Shown = finished.first().first().toBool();
        return true;
    }

    LoopbackTileServer FServer;
    std::unique_ptr<TStaticMapPane> FPane;
    QString FCurrent = QStringLiteral("/photos/eiffel.jpg");
    int FSavedService = 0;
};

} // namespace

TEST(StaticMap, TileOfAPosition)
{
    // Zoom 13 divides the world into 8192 columns: (2.2945 + 180) / 360 * 8192 is about 4148.21.
    // The whole part names the tile, and the fraction tells where in it the point lies.
    const std::optional<TMapTile> tile = LatLonToTile(QStringLiteral("48.8584"), QStringLiteral("2.2945"), 13);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->ColumnText, "4148");
    EXPECT_EQ(tile->RowText, "2818");
    EXPECT_NEAR(tile->Column, 4148.21, 0.01);
    EXPECT_NEAR(tile->Row, 2818.22, 0.01);
    // Longitude 180 works out as column 8192, one past the last column, 8191, and is the same
    // meridian as column 0.
    EXPECT_EQ(LatLonToTile(QStringLiteral("0"), QStringLiteral("180"), 13)->ColumnText, "0") << "180 wraps";
    // Zoom 2 has rows 0 to 3, and latitudes just inside the projection's limit of about 85.05
    // degrees fall in the outermost ones.
    EXPECT_EQ(LatLonToTile(QStringLiteral("85.05"), QStringLiteral("-180"), 2)->RowText, "0");
    EXPECT_EQ(LatLonToTile(QStringLiteral("-85.05"), QStringLiteral("179.99"), 2)->RowText, "3");
    // Refused are the poles and anything beyond the limit, values that are not finite or overflow
    // a double, empty text, and a comma used as the decimal sign.
    for (const char *latitude : {"-90", "90", "85.06", "nan", "inf", "1e400", "", "48,8584", "1,5", "abc"})
        EXPECT_FALSE(LatLonToTile(QString::fromLatin1(latitude), QStringLiteral("2.2945"), 13)) << latitude;
    EXPECT_FALSE(LatLonToTile(QStringLiteral("10"), QStringLiteral("180.5"), 13));
}

TEST(StaticMap, RequestsOfTheProviders)
{
    // The key holds characters with a meaning in a URL. Unencoded, the & would start a new
    // parameter and the # would cut off the rest of the query.
    const QString key = QStringLiteral("k y&z=1#");
    const struct {
        int Provider;
        bool Dark;
        const char *Url;
        // True only where a dark map is wanted and the provider has no dark style to ask for:
        // provider 0 gets its picture inverted, while provider 2 asks for explore.night instead.
        // Note also the order of the coordinates: provider 1 takes longitude first, provider 4
        // latitude first.
        bool Inverted;
    } cases[] = {
        {0, false, "https://tile.openstreetmap.org/13/4148/2818.png", false},
        {0, true, "https://tile.openstreetmap.org/13/4148/2818.png", true},
        {1, false, "https://static-maps.yandex.ru/1.x/?lang=en_US&ll=2.2945,48.8584&size=300,200&z=13&l=map", false},
        {2, true, "https://maps.hereapi.com/v3/base/mc/13/4148/2818/png?size=256&style=explore.night&apiKey=k%20y%26z%3D1%23",
         false},
        {3, false, "https://atlas.microsoft.com/map/tile?api-version=2.1&tilesetId=microsoft.base.road&zoom=13&x=4148"
                   "&y=2818&format=png&subscription-key=k%20y%26z%3D1%23", false},
        {4, false, "https://maps.googleapis.com/maps/api/staticmap?center=48.8584,2.2945&zoom=13&scale=1&size=300x200"
                   "&maptype=roadmap&key=k%20y%26z%3D1%23&format=png&visual_refresh=true", false},
    };
    for (const auto &entry : cases) {
        const std::optional<TMapRequest> request = BuildMapRequest(
            entry.Provider, entry.Dark, QStringLiteral("48.8584"), QStringLiteral("2.2945"), 300, 200, key);
        ASSERT_TRUE(request) << entry.Provider;
        EXPECT_EQ(request->Url.toString(QUrl::FullyEncoded), QLatin1String(entry.Url)) << entry.Provider;
        EXPECT_EQ(request->ForceDarkMode, entry.Inverted) << entry.Provider;
    }
    const std::optional<TMapRequest> google =
        BuildMapRequest(4, true, QStringLiteral("48.8584"), QStringLiteral("2.2945"), 300, 200, key);
    // Decoded, so that the separators inside the styles can be compared as plain text.
    const QString query = google->Url.query(QUrl::FullyDecoded);
    EXPECT_TRUE(query.startsWith("style=element:geometry|color:0x242f3e&style=element:labels.text.stroke|"))
        << qPrintable(query);
    EXPECT_EQ(query.count("style="), 18);
    // The last style must be followed directly by the centre, so the styles do not swallow the
    // parameters after them.
    EXPECT_TRUE(query.contains("style=feature:water|element:labels.text.stroke|color:0x17263c&center=48.8584,2.2945"));
    // The link for the browser has its own zoom of 15, independent of the tile's 13.
    EXPECT_EQ(BuildMapRequest(0, false, "48.8584", "2.2945", 1, 1, {})->Link.toString(),
              "https://www.openstreetmap.org/?mlat=48.8584&mlon=2.2945#map=15/48.8584/2.2945");
    // The providers run from 0 to 4, and a number past them gives no request instead of a default
    // one.
    EXPECT_FALSE(BuildMapRequest(5, false, "48.8584", "2.2945", 1, 1, {}));
}

TEST(StaticMap, OnlySafeServersGetThePosition)
{
    const struct {
        const char *Server;
        bool Allowed;
    } cases[] = {{"https://tiles.example.org", true}, {"http://127.0.0.1:8080", true}, {"http://localhost", true},
                 {"http://[::1]:81", true},            {"http://tiles.example.org", false}, {"ftp://127.0.0.1", false},
                 {"file:///tmp", false},               {"not a url", false}};
    // Plain http is accepted only for this machine's own names and addresses, and other schemes
    // are refused even there. BuildMapRequest must agree with the check, so that no URL holding
    // the position is made for a refused server.
    for (const auto &entry : cases) {
        EXPECT_EQ(IsAllowedMapServer(QUrl(QLatin1String(entry.Server))), entry.Allowed) << entry.Server;
        EXPECT_EQ(BuildMapRequest(0, false, "1", "1", 1, 1, {}, QUrl(QLatin1String(entry.Server))).has_value(),
                  entry.Allowed)
            << entry.Server;
    }
}

TEST(StaticMap, MarkerAndCrop)
{
    const std::optional<TMapTile> tile = LatLonToTile(QStringLiteral("48.8584"), QStringLiteral("2.2945"), 13);
    // On a tile the marker sits at the fractions of column and row, here a little over a fifth of
    // 256 pixels each way.
    EXPECT_EQ(MapMarkerPoint(true, tile->Column, tile->Row, QSize(256, 256)), QPoint(53, 56));
    // A picture that is not a tile is already centred on the position, so the marker takes its
    // middle: 300 / 2 and 201 / 2 rounded down.
    EXPECT_EQ(MapMarkerPoint(false, tile->Column, tile->Row, QSize(300, 201)), QPoint(150, 100));
    // The crop centres on the marker and is then pushed back inside the picture. For the marker at
    // 250 the left edge would be 250 - 100 = 150, but 256 - 200 = 56 is the furthest it can go. At
    // 53 it would be -47 and becomes 0. A view wider than the picture, 300 against 256, gets the
    // full width.
    const struct {
        QSize Picture;
        QSize View;
        QPoint Marker;
        QRect Crop;
    } cases[] = {
        {{256, 256}, {200, 150}, {53, 56}, {0, 0, 200, 150}},
        {{256, 256}, {200, 150}, {250, 250}, {56, 106, 200, 150}},
        {{256, 256}, {100, 100}, {128, 128}, {78, 78, 100, 100}},
        {{256, 256}, {300, 100}, {128, 10}, {0, 0, 256, 100}},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(MapCropRect(entry.Picture, entry.View, entry.Marker), entry.Crop) << entry.Marker.x();
}

TEST(StaticMap, DarkSkinInvertsMapsWithoutADarkStyle)
{
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor(10, 20, 30));
    TMapRequest request = *BuildMapRequest(0, true, "48.8584", "2.2945", 256, 256, {});
    const QImage dark = ComposeMapImage(tile, request, QSize(256, 256));
    // Each channel becomes 255 minus its value, so 10, 20, 30 turn into 245, 235, 225. The pixel
    // looked at lies well away from the marker.
    EXPECT_EQ(dark.pixelColor(200, 20), QColor(245, 235, 225));
    request.ForceDarkMode = false;
    EXPECT_EQ(ComposeMapImage(tile, request, QSize(256, 256)).pixelColor(200, 20), QColor(10, 20, 30));
}

TEST_F(StaticMapPaneTest, NoRequestUntilAProviderIsChosen)
{
    ASSERT_TRUE(FServer.isListening());
    // Maps are off in a new pane, so the request is refused and the button to choose a provider
    // appears in place of a map.
    EXPECT_FALSE(FPane->RequestMap(FCurrent, QStringLiteral("48.8584"), QStringLiteral("2.2945")));
    EXPECT_TRUE(FPane->ProviderButton()->isVisible());
    EXPECT_TRUE(FServer.Paths.isEmpty());
    EXPECT_FALSE(FPane->HasPicture());

    QSignalSpy chosen(FPane.get(), &TStaticMapPane::ProviderChosen);
    bool answer = false;
    // Captures the answer by reference, so the same callback first cancels and later accepts.
    FPane->AskProvider = [&answer] { return answer; };
    FPane->ProviderButton()->click();
    EXPECT_TRUE(chosen.isEmpty()) << "a cancelled choice changes nothing";
    EXPECT_FALSE(FPane->MapsEnabled);
    answer = true;
    FPane->ProviderButton()->click();
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_TRUE(FPane->MapsEnabled);
    bool shown = false;
    ASSERT_TRUE(RequestAndWait(QStringLiteral("48.8584"), QStringLiteral("2.2945"), shown));
    EXPECT_TRUE(shown);
}

TEST_F(StaticMapPaneTest, TileServerGetsThePathAndTheMarkerLandsOnThePoint)
{
    FPane->MapsEnabled = true;
    bool shown = false;
    ASSERT_TRUE(RequestAndWait(QStringLiteral("48.8584"), QStringLiteral("2.2945"), shown));
    EXPECT_TRUE(shown);
    EXPECT_EQ(FServer.Paths, QStringList{QStringLiteral("/13/4148/2818.png")});
    const QImage picture = FPane->Picture();
    ASSERT_EQ(picture.size(), QSize(200, 150)) << "cut to the picture box";
    // The crop keeps the top-left corner here, so the point stays at (53, 56).
    const QColor marker = picture.pixelColor(53, 56);
    // The tile's own red is 10, so a value above 150 can only come from the marker.
    EXPECT_GT(marker.red(), 150) << marker.name().toStdString();
    EXPECT_EQ(picture.pixelColor(150, 20), QColor(10, 20, 30));
    EXPECT_EQ(FPane->LinkUrl().path(), "/");
    EXPECT_TRUE(FPane->LinkUrl().toString().contains("mlat=48.8584"));
}

TEST_F(StaticMapPaneTest, BadAnswersLeaveAnEmptyPanel)
{
    FPane->MapsEnabled = true;
    for (const auto answer : {LoopbackTileServer::aNotFound, LoopbackTileServer::aText}) {
        FServer.Answer = answer;
        // Starts as true, so the false checked below must have come from the signal.
        bool shown = true;
        ASSERT_TRUE(RequestAndWait(QStringLiteral("48.8584"), QStringLiteral("2.2945"), shown));
        EXPECT_FALSE(shown);
        // The pane stays visible after a failed download, unlike after a position that has no map
        // at all.
        EXPECT_TRUE(FPane->isVisible());
        EXPECT_FALSE(FPane->HasPicture());
    }
}

// The 8 MiB limit holds while the reply comes: the download stops soon
// after passing it, not once the whole reply is in memory.
TEST_F(StaticMapPaneTest, OverlongReplyIsStoppedWhileItComes)
{
    FPane->MapsEnabled = true;
    FServer.Answer = LoopbackTileServer::aHuge;
    bool shown = true;
    ASSERT_TRUE(RequestAndWait(QStringLiteral("48.8584"), QStringLiteral("2.2945"), shown));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(FPane->HasPicture());
    // Half of the 64 MiB leaves ample room above the 8 MiB limit for bytes that were queued or in
    // transit when the client stopped.
    EXPECT_LT(FServer.HugeSent, LoopbackTileServer::HugeSize / 2);
}

TEST_F(StaticMapPaneTest, PolarPositionShowsNoMap)
{
    FPane->MapsEnabled = true;
    // The pole has no tile, so the pane refuses before anything is sent and hides itself, although
    // maps are enabled.
    EXPECT_FALSE(FPane->RequestMap(FCurrent, QStringLiteral("-90"), QStringLiteral("0")));
    EXPECT_FALSE(FPane->isVisible());
    EXPECT_TRUE(FServer.Paths.isEmpty());
}

TEST_F(StaticMapPaneTest, LateMapOfAnotherFileIsDropped)
{
    FPane->MapsEnabled = true;
    QSignalSpy finished(FPane.get(), &TStaticMapPane::MapFinished);
    ASSERT_TRUE(FPane->RequestMap(FCurrent, QStringLiteral("48.8584"), QStringLiteral("2.2945")));
    // Changed before any events are handled, so the reply is sure to arrive for a file that is no
    // longer current. The finish signal must still come, with false.
    FCurrent = QStringLiteral("/photos/other.jpg");
    ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_FALSE(FPane->HasPicture());
}

TEST_F(StaticMapPaneTest, PaneGoesWhileTheServerIsSilent)
{
    FPane->MapsEnabled = true;
    FServer.Answer = LoopbackTileServer::aNever;
    ASSERT_TRUE(FPane->RequestMap(FCurrent, QStringLiteral("48.8584"), QStringLiteral("2.2945")));
    // Makes sure the request has reached the server, so the pane is destroyed in the middle of a
    // download and not before it began.
    ASSERT_TRUE(WaitUntil([&] { return !FServer.Paths.isEmpty(); }));
    FPane.reset();
    // The silent server still holds its connections, so they are closed here; entries whose socket
    // is already gone are null and skipped.
    for (const QPointer<QTcpSocket> &socket : std::as_const(FServer.Open))
        if (socket)
            socket->disconnectFromHost();
    // Nothing is drawn into the freed pane: the run ends cleanly under the
    // address sanitizer.
    SUCCEED();
}
