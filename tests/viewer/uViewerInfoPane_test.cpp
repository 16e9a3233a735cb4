/*
 * Checks the metadata pane at two levels. The free functions that format coordinates, copied text
 * and language codes are called directly with tables of values, while the pane itself runs against
 * a real photo. There a callback names the current file, FillMetadata fetches its lines,
 * MetadataFilled tells that they have arrived, and the position among them leads to a tile request
 * that a local server records. Each pane test creates its signal spy before the first
 * FillMetadata, since a stream is answered within that call.
 */
#include "viewer/uViewerInfoPane.h"

#include "foundation/uSettings.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "viewer/uStaticMapPane.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

// Records the paths asked for and answers every request with a 404.
class PathRecordingServer : public QTcpServer {
public:
    QStringList Paths;
    PathRecordingServer()
    {
        // No port is given, so the system picks a free one; the test reads it back with
        // serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    // In "GET /13/4148/2818.png HTTP/1.1" the second word is the path. value(1)
                    // gives an empty array if there is no second word, where a plain index would
                    // be out of range.
                    Paths << QString::fromLatin1(request.split(' ').value(1));
                    // The zero length and the close header complete the answer, so the client
                    // waits for no body.
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

class InfoPaneTest : public TempDirTest {
protected:
    // Makes a small JPEG and has ExifTool write a position into it, since the image Qt saves has
    // none. The checks are EXPECT because ASSERT returns without a value and so cannot be used in
    // a function that returns a string.
    QString Photo()
    {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString photo = pathOf(QStringLiteral("eiffel.jpg"));
        EXPECT_TRUE(image.save(photo, "JPEG"));
        QProcess tool;
        // The Ref tags carry the hemisphere, and -overwrite_original keeps ExifTool from leaving a
        // backup copy beside the photo.
        tool.start(QStringLiteral("/usr/bin/exiftool"),
                   {QStringLiteral("-overwrite_original"), QStringLiteral("-GPSLatitude=48.8584"),
                    QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSLongitude=2.2945"),
                    QStringLiteral("-GPSLongitudeRef=E"), photo});
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0);
        return photo;
    }
};

} // namespace

TEST(InfoPane, CoordinatesForTheMap)
{
    // A decimal comma becomes a point, and digits after the sixth decimal are cut, not rounded:
    // rounding 2.29449876543 would give 2.294499. Empty text stays empty.
    const struct {
        const char *Value;
        const char *Formatted;
    } cases[] = {{"48,8584", "48.8584"}, {"2.29449876543", "2.294498"}, {"-0,5", "-0.5"}, {"12", "12"}, {"", ""}};
    for (const auto &entry : cases)
        EXPECT_EQ(FormatCoordinate(QLatin1String(entry.Value)), QLatin1String(entry.Formatted)) << entry.Value;
}

TEST(InfoPane, CoordinatesInALocaleWithADecimalComma)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString latitude = FormatCoordinate(QStringLiteral("48,8584"));
    const QString longitude = FormatCoordinate(QStringLiteral("2,2945"));
    const std::optional<TMapTile> tile = LatLonToTile(latitude, longitude, 13);
    const std::optional<TMapRequest> request = BuildMapRequest(0, false, latitude, longitude, 256, 256, {});
    // Restored before the checks, so that a failed ASSERT cannot leave the German default to later
    // tests.
    QLocale::setDefault(saved);
    EXPECT_EQ(latitude, "48.8584");
    ASSERT_TRUE(tile);
    // At zoom 13 the world is 8192 tiles wide: (2.2945 + 180) / 360 * 8192 is about 4148.2, so
    // column 4148.
    EXPECT_EQ(tile->ColumnText, "4148");
    EXPECT_EQ(request->Link.toString(), "https://www.openstreetmap.org/?mlat=48.8584&mlon=2.2945#map=15/48.8584/2.2945");
}

TEST(InfoPane, CopyTexts)
{
    // A value of "-" marks a heading, which is copied without a value. Only the first "="
    // separates name from value, so "a=b" survives whole.
    const QStringList lines = {QStringLiteral("Location=-"), QStringLiteral("   GPS Latitude=48 deg 51' 30.24\" N"),
                               QStringLiteral("   Comment=a=b")};
    EXPECT_EQ(MetadataAllCopyText(lines),
              "Location:\r\n   GPS Latitude: 48 deg 51' 30.24\" N\r\n   Comment: a=b\r\n");
    EXPECT_EQ(MetadataLineCopyText(lines[0]), "Location:\r\n");
    // A single line is copied with a tab between name and value, where the copy of all lines uses
    // a colon and a space.
    EXPECT_EQ(MetadataLineCopyText(lines[2]), "   Comment\ta=b\r\n");
}

TEST(InfoPane, ExifToolLanguages)
{
    // Ids without a language of their own, such as 1025, 1051 and 0, give "en".
    const struct {
        int Id;
        const char *Code;
    } cases[] = {{1029, "cs"}, {1031, "de"}, {1033, "en"}, {1025, "en"}, {1051, "en"}, {2052, "zh_cn"}, {0, "en"}};
    for (const auto &entry : cases)
        EXPECT_EQ(ExifToolLanguageFor(entry.Id), QLatin1String(entry.Code)) << entry.Id;
}

TEST_F(InfoPaneTest, PhotoGivesLinesCopiesAndAMapRequest)
{
    const int savedService = foundation::StaticMapsService;
    foundation::StaticMapsService = 0;
    // Declared before the pane, so it is destroyed after it and outlives the pane's requests.
    PathRecordingServer server;
    const QString photo = Photo();
    TViewerInfoPane pane;
    pane.resize(400, 600);
    pane.CurrentFile = [photo] { return photo; };
    pane.Map()->MapsEnabled = true;
    pane.Map()->Server = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    pane.show();
    QSignalSpy filled(&pane, &TViewerInfoPane::MetadataFilled);
    pane.FillMetadata(true);
    ASSERT_TRUE(WaitUntil([&] { return !filled.isEmpty(); }));
    const QStringList lines = pane.MetadataList();
    // indexOf gives -1 when the heading is missing, which the next check turns into a failure that
    // prints all lines.
    const qsizetype location = lines.indexOf(QStringLiteral("Location=-"));
    ASSERT_GE(location, 0) << qPrintable(lines.join(u'\n'));
    EXPECT_EQ(pane.Tree()->topLevelItemCount(), lines.size());
    EXPECT_EQ(pane.Tree()->topLevelItem(int(location))->text(0), "Location");

    pane.CopyAll();
    const QString all = QApplication::clipboard()->text();
    EXPECT_TRUE(all.contains(QStringLiteral("\r\nLocation:\r\n   GPS "))) << qPrintable(all);
    // 48.8584 degrees is 48 degrees, 0.8584 * 60 = 51.504 minutes, and 0.504 * 60 = 30.24 seconds.
    EXPECT_TRUE(all.contains(QStringLiteral("\r\n   GPS Latitude: 48 51' 30.24"))) << qPrintable(all);
    pane.Tree()->setCurrentItem(pane.Tree()->topLevelItem(int(location)));
    pane.CopySelectedLine();
    EXPECT_EQ(QApplication::clipboard()->text(), "Location:\r\n");

    ASSERT_TRUE(WaitUntil([&] { return !server.Paths.isEmpty(); }));
    // The path is zoom, column and row, with the same column 4148 as in the locale test.
    EXPECT_EQ(server.Paths.first(), "/13/4148/2818.png");
    foundation::StaticMapsService = savedService;
}

TEST_F(InfoPaneTest, AnswerForAnEarlierFileIsDropped)
{
    const QString photo = Photo();
    QString current = photo;
    TViewerInfoPane pane;
    // Captured by reference, so the pane sees the new name once current changes below.
    pane.CurrentFile = [&current] { return current; };
    QSignalSpy filled(&pane, &TViewerInfoPane::MetadataFilled);
    pane.FillMetadata(true);
    current = pathOf(QStringLiteral("other.jpg"));
    // A second request after the first: its answer comes after the first's.
    pane.Clear();
    pane.FillMetadata(false);
    ASSERT_TRUE(WaitUntil([&] { return !filled.isEmpty(); }));
    // Two requests but one signal: the answer for the photo must not be announced either.
    EXPECT_EQ(filled.size(), 1);
    EXPECT_FALSE(pane.MetadataList().join(u'\n').contains("GPS Latitude")) << "the photo's lines never show";
    // The pane is never shown here, so isVisible() would be false in any case; isVisibleTo tells
    // whether the map would appear with the pane.
    EXPECT_FALSE(pane.Map()->isVisibleTo(&pane));
}

namespace {

// The programs this process has started and that still run.
QStringList ChildPrograms()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Linux lists children per thread that started them, so all threads of the process are
    // visited, not just the main one.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QLatin1String("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        // The ids are separated by spaces, and a trailing space leaves an empty piece that is
        // skipped below. A child that has ended meanwhile fails to open and is left out.
        for (const QByteArray &pid : children.readAll().split(' ')) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
            if (!pid.trimmed().isEmpty() && comm.open(QIODevice::ReadOnly))
                names << QString::fromLatin1(comm.readAll().trimmed());
        }
    }
    return names;
}

} // namespace

// A stream has no file for ExifTool: its pane shows at once what the
// address tells, and no ExifTool is started for it.
TEST_F(InfoPaneTest, AStreamShowsItsAddressWithoutExifTool)
{
    // The type comes from the end of the path without the query, so "show.webm?session=4" gives
    // WEBM, while the address line keeps the query.
    const struct {
        const char *Address;
        const char *Protocol;
        const char *Type;
    } cases[] = {{"http://127.0.0.1:9/live/radio.mp3", "HTTP", "MP3"},
                 {"https://127.0.0.1:9/show.webm?session=4", "HTTPS", "WEBM"},
                 {"rtsp://127.0.0.1:9/camera", "RTSP", "not known until it plays"}};
    for (const auto &entry : cases) {
        const QString address = QLatin1String(entry.Address);
        TViewerInfoPane pane;
        pane.CurrentFile = [address] { return address; };
        QSignalSpy filled(&pane, &TViewerInfoPane::MetadataFilled);
        pane.FillMetadata(true);
        // Checked without waiting: the signal must come before FillMetadata returns.
        ASSERT_EQ(filled.size(), 1) << entry.Address;
        EXPECT_EQ(pane.MetadataList(),
                  QStringList({QStringLiteral("Stream=-"), QLatin1String("Address=") + address,
                               QLatin1String("Protocol=") + QLatin1String(entry.Protocol),
                               QLatin1String("Type=") + QLatin1String(entry.Type)}));
        EXPECT_EQ(pane.Tree()->topLevelItemCount(), 4);
        EXPECT_FALSE(ChildPrograms().contains(QStringLiteral("exiftool"))) << entry.Address;
    }
}

