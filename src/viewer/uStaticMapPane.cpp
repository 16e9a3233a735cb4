/*
 * Fetches a small static map around a file's GPS position from the chosen provider and shows it
 * with a marker; a click on it opens the provider's map page. RequestMap turns the position into a
 * TMapRequest through BuildMapRequest, which fills a provider's URL template, and sends it.
 * Finished checks and decodes the reply, and ComposeMapImage marks, crops and recolours it.
 * Nothing is sent while MapsEnabled is false; ChooseProvider turns it on. At most one reply is
 * pending, because each new request begins with Clear.
 */
#include "viewer/uStaticMapPane.h"

#include "foundation/uSettings.h"
#include "foundation/uSkinColors.h"
#include "viewer/QMViewerSearch.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHostAddress>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <numbers>

namespace viewer {

namespace {

// Web Mercator ends here; beyond it the rows leave the tile grid.
constexpr double MercatorLatitudeLimit = 85.05112878;
// A map is a small picture: anything larger is no map.
constexpr qint64 MapReplyLimit = qint64(8) << 20;
constexpr int MarkerSize = 16;

// One provider's URLs, as text with QM placeholders that BuildMapRequest replaces. Server and
// LinkServer are origins; Light, Dark and Link hold the path together with its query or fragment.
struct TMapTemplate {
    const char *Server;
    const char *Light;
    const char *Dark;
    const char *LinkServer;
    const char *Link;
    // True when the picture is one tile of the Web Mercator grid, so the position may lie anywhere
    // in it; false when the server centres the picture on the position.
    bool Mercator;
    // False when Dark merely repeats Light; the picture is then inverted for a dark skin.
    bool HasDarkStyle;
    int Zoom;
};

constexpr const char *GoogleDarkStyle[] = {
    "element:geometry|color:0x242f3e",
    "element:labels.text.stroke|color:0x242f3e",
    "element:labels.text.fill|color:0x746855",
    "feature:administrative.locality|element:labels.text.fill|color:0xd59563",
    "feature:poi|element:labels.text.fill|color:0xd59563",
    "feature:poi.park|element:geometry|color:0x263c3f",
    "feature:poi.park|element:labels.text.fill|color:0x6b9a76",
    "feature:road|element:geometry|color:0x38414e",
    "feature:road|element:geometry.stroke|color:0x212a37",
    "feature:road|element:labels.text.fill|color:0x9ca5b3",
    "feature:road.highway|element:geometry|color:0x746855",
    "feature:road.highway|element:geometry.stroke|color:0x1f2835",
    "feature:road.highway|element:labels.text.fill|color:0xf3d19c",
    "feature:transit|element:geometry|color:0x2f3948",
    "feature:transit.station|element:labels.text.fill|color:0xd59563",
    "feature:water|element:geometry|color:0x17263c",
    "feature:water|element:labels.text.fill|color:0x515c6d",
    "feature:water|element:labels.text.stroke|color:0x17263c",
};

// Shared by the light and the dark path, and appended straight after a "?" or "&", so it must not
// begin with a separator.
constexpr const char *GoogleParameters = "center=QMGPSLat,QMGPSLon&zoom=QMMapZoom&scale=1&size=QMMapWxQMMapH"
                                         "&maptype=roadmap&key=QMMapAPIKey&format=png&visual_refresh=true";

// In the order of the settings' provider list.
const std::array<TMapTemplate, 5> &MapTemplates()
{
    // The strings are static because the template table keeps bare pointers into them through
    // c_str(); they have to live as long as the table.
    static const std::string googleDark = [] {
        std::string path = "/maps/api/staticmap?";
        // Each rule becomes its own "style=...&" parameter, and the closing "&" joins it to the
        // next rule or to GoogleParameters.
        for (const char *rule : GoogleDarkStyle)
            path += std::string("style=") + rule + "&";
        return path + GoogleParameters;
    }();
    static const std::string googleLight = std::string("/maps/api/staticmap?") + GoogleParameters;
    // The index is the provider number used by BuildMapRequest, so reordering the rows would
    // change which service a stored choice means. Note that some services take longitude before
    // latitude.
    static const std::array<TMapTemplate, 5> templates = {{
        {"https://tile.openstreetmap.org", "/QMMapZoom/QMMercatorColumn/QMMercatorRow.png",
         "/QMMapZoom/QMMercatorColumn/QMMercatorRow.png", "https://www.openstreetmap.org",
         "/?mlat=QMGPSLat&mlon=QMGPSLon#map=15/QMGPSLat/QMGPSLon", true, false, 13},
        {"https://static-maps.yandex.ru",
         "/1.x/?lang=en_US&ll=QMGPSLon,QMGPSLat&size=QMMapW,QMMapH&z=QMMapZoom&l=map",
         "/1.x/?lang=en_US&ll=QMGPSLon,QMGPSLat&size=QMMapW,QMMapH&z=QMMapZoom&l=map", "https://yandex.com",
         "/maps/?ll=QMGPSLon%2CQMGPSLat&text=QMGPSLat%2CQMGPSLon&z=15&l=map", false, false, 13},
        {"https://maps.hereapi.com", "/v3/base/mc/QMMapZoom/QMMercatorColumn/QMMercatorRow/png?size=256&apiKey=QMMapAPIKey",
         "/v3/base/mc/QMMapZoom/QMMercatorColumn/QMMercatorRow/png?size=256&style=explore.night&apiKey=QMMapAPIKey",
         "https://wego.here.com", "/location/?map=QMGPSLat,QMGPSLon,15,normal", true, true, 13},
        {"https://atlas.microsoft.com",
         "/map/tile?api-version=2.1&tilesetId=microsoft.base.road&zoom=QMMapZoom&x=QMMercatorColumn"
         "&y=QMMercatorRow&format=png&subscription-key=QMMapAPIKey",
         "/map/tile?api-version=2.1&tilesetId=microsoft.base.darkgrey&zoom=QMMapZoom&x=QMMercatorColumn"
         "&y=QMMercatorRow&format=png&subscription-key=QMMapAPIKey",
         "https://www.bing.com", "/maps?cp=QMGPSLat~QMGPSLon&lvl=15&where1=QMGPSLat,QMGPSLon", true, true, 13},
        {"https://maps.googleapis.com", googleLight.c_str(), googleDark.c_str(), "https://www.google.com",
         "/maps/search/QMGPSLat,QMGPSLon/@QMGPSLat,QMGPSLon,15z", false, true, 13},
    }};
    return templates;
}

std::optional<double> ParseCoordinate(const QString &Text)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(Text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Server's scheme, host and port in front of Path.
QUrl OnServer(const QUrl &Server, const QString &Path)
{
    QUrl origin = Server;
    origin.setPath(QString());
    origin.setQuery(QString());
    origin.setFragment(QString());
    // Joined as text rather than with setPath, because Path may carry a "?" query and a "#"
    // fragment that setPath would escape.
    return QUrl(origin.toString(QUrl::FullyEncoded) + Path, QUrl::TolerantMode);
}

QImage MarkerImage()
{
    QImage marker(MarkerSize, MarkerSize, QImage::Format_ARGB32_Premultiplied);
    marker.fill(Qt::transparent);
    QPainter painter(&marker);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(0xE0, 0x20, 0x20));
    // The ellipse is inset by one pixel so that the outer half of the two-pixel pen still fits in
    // the image.
    painter.drawEllipse(QRectF(1, 1, MarkerSize - 2, MarkerSize - 2));
    return marker;
}

void DrawAttribution(QImage &Picture)
{
    QPainter painter(&Picture);
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const QString text = QStringLiteral("\u00A9 OpenStreetMap");
    QRect box = painter.fontMetrics().boundingRect(text).adjusted(-2, 0, 2, 0);
    // QRect's bottom right is the last pixel inside it, hence the minus one for the picture's
    // corner.
    box.moveBottomRight(QPoint(Picture.width() - 1, Picture.height() - 1));
    painter.fillRect(box, QColor(255, 255, 255, 200));
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace

// Projects a position onto the tile grid of the zoom level, which has 2^Zoom columns and rows.
// Column and Row keep their fractions, which later place the marker inside the tile; the texts
// hold the whole numbers for the URL. Gives nothing for text that is no number, a latitude beyond
// the Mercator limit, a longitude beyond 180 or a zoom outside 0 to 24.
std::optional<TMapTile> LatLonToTile(const QString &Latitude, const QString &Longitude, int Zoom)
{
    const std::optional<double> latitude = ParseCoordinate(Latitude);
    const std::optional<double> longitude = ParseCoordinate(Longitude);
    if (!latitude || !longitude || std::abs(*latitude) > MercatorLatitudeLimit || std::abs(*longitude) > 180
        || Zoom < 0 || Zoom > 24)
        return std::nullopt;
    const double n = std::ldexp(1.0, Zoom);
    const double phi = *latitude * std::numbers::pi / 180;
    TMapTile tile;
    // At zoom 13, n is 8192 and longitude 0 gives column 4096. Longitude 180 would give 8192, one
    // past the last column, so fmod wraps it to 0, the same meridian as -180.
    tile.Column = std::fmod(n * (*longitude + 180) / 360, n);
    // Rows count from the north: latitude 0 gives 4096 at zoom 13. Near the latitude limit
    // rounding may land just outside the grid; the upper bound is the largest double below n, so
    // floor yields at most n - 1.
    tile.Row = std::clamp(n * (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / std::numbers::pi) / 2, 0.0,
                          std::nextafter(n, 0.0));
    tile.ColumnText = QString::number(qint64(std::floor(tile.Column)));
    tile.RowText = QString::number(qint64(std::floor(tile.Row)));
    return tile;
}

// Allows https to any host, and plain http only to this machine, so a position and an API key do
// not cross the network unencrypted.
bool IsAllowedMapServer(const QUrl &Url)
{
    if (!Url.isValid() || Url.host().isEmpty())
        return false;
    if (Url.scheme() == QLatin1String("https"))
        return true;
    if (Url.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress address(Url.host());
    // The name "localhost" is compared as text because QHostAddress parses numeric addresses only
    // and is null for a name.
    return Url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

// Builds the picture URL, the link and what ComposeMapImage needs later. A non-empty Server takes
// the place of both the provider's map server and its link server, and must pass the same check.
// Gives nothing for an unknown provider, an unusable position or a server that is not allowed.
std::optional<TMapRequest> BuildMapRequest(int Provider, bool DarkSkin, const QString &Latitude,
                                           const QString &Longitude, int MapWidth96, int MapHeight96,
                                           const QString &Key, const QUrl &Server)
{
    if (Provider < 0 || Provider >= int(MapTemplates().size()))
        return std::nullopt;
    const TMapTemplate &map = MapTemplates().at(size_t(Provider));
    // Computed for providers without tiles too, since this is also what validates the coordinates
    // before their text goes into a URL.
    const std::optional<TMapTile> tile = LatLonToTile(Latitude, Longitude, map.Zoom);
    if (!tile)
        return std::nullopt;
    const QUrl server = Server.isEmpty() ? QUrl(QLatin1String(map.Server)) : Server;
    const QUrl linkServer = Server.isEmpty() ? QUrl(QLatin1String(map.LinkServer)) : Server;
    if (!IsAllowedMapServer(server) || !IsAllowedMapServer(linkServer))
        return std::nullopt;
    // Both parsed as C-locale numbers above: digits, sign, point, exponent.
    const QString latitude = Latitude.trimmed();
    const QString longitude = Longitude.trimmed();
    QString path = QLatin1String(DarkSkin ? map.Dark : map.Light);
    // The key goes in last, so text in it that looks like a placeholder is left alone, and
    // percent-encoded, so a "&" or "#" in it cannot end the parameter.
    path.replace(QLatin1String("QMGPSLat"), latitude)
        .replace(QLatin1String("QMGPSLon"), longitude)
        .replace(QLatin1String("QMMercatorColumn"), tile->ColumnText)
        .replace(QLatin1String("QMMercatorRow"), tile->RowText)
        .replace(QLatin1String("QMMapW"), QString::number(MapWidth96))
        .replace(QLatin1String("QMMapH"), QString::number(MapHeight96))
        .replace(QLatin1String("QMMapZoom"), QString::number(map.Zoom))
        .replace(QLatin1String("QMMapAPIKey"), QString::fromLatin1(QUrl::toPercentEncoding(Key)));
    QString link = QLatin1String(map.Link);
    link.replace(QLatin1String("QMGPSLat"), latitude)
        .replace(QLatin1String("QMGPSLon"), longitude)
        .replace(QLatin1String("QMMapZoom"), QStringLiteral("17"));
    TMapRequest request;
    request.Url = OnServer(server, path);
    request.Link = OnServer(linkServer, link);
    request.Mercator = map.Mercator;
    // Asks for inversion only when the dark skin is on and the provider has no dark map of its
    // own; otherwise a dark map would turn light.
    request.ForceDarkMode = DarkSkin && !map.HasDarkStyle;
    request.Attribution = Provider == 0;
    request.Column = tile->Column;
    request.Row = tile->Row;
    return request;
}

// Finds the position's pixel in the picture. For a tile it is the fraction of Column and Row,
// rounded to hundredths and scaled to the real picture size: column 4096.25 and row 2700.5 in a
// 256 by 256 tile give (64, 128). Otherwise it is the middle.
QPoint MapMarkerPoint(bool Mercator, double Column, double Row, const QSize &Picture)
{
    if (!Mercator)
        return {Picture.width() / 2, Picture.height() / 2};
    const int x = int(std::lround((Column - std::floor(Column)) * 100));
    const int y = int(std::lround((Row - std::floor(Row)) * 100));
    return {x * Picture.width() / 100, y * Picture.height() / 100};
}

// The part of the picture to show: as large as the view allows, centred on the marker but moved
// back inside the picture. With a 256 by 256 picture, a 200 by 200 view and the marker at (64,
// 128), left is -36 clamped to 0 and top is 28.
QRect MapCropRect(const QSize &Picture, const QSize &View, const QPoint &Marker)
{
    // Bounding by the picture keeps the upper limits below from dropping under 0, which std::clamp
    // requires.
    const QSize size = View.boundedTo(Picture).expandedTo(QSize(0, 0));
    const int left = std::clamp(Marker.x() - size.width() / 2, 0, Picture.width() - size.width());
    const int top = std::clamp(Marker.y() - size.height() / 2, 0, Picture.height() - size.height());
    return {QPoint(left, top), size};
}

// Turns the decoded map into what the label shows. The order matters: the marker is placed in the
// coordinates of the whole picture, so it comes before the crop, and the attribution comes last,
// so that it is neither cropped away nor inverted.
QImage ComposeMapImage(const QImage &Map, const TMapRequest &Request, const QSize &View)
{
    QImage picture = Map.convertToFormat(QImage::Format_RGB32);
    const QPoint marker = MapMarkerPoint(Request.Mercator, Request.Column, Request.Row, picture.size());
    {
        // The inner block ends the painter before the picture is copied, inverted or replaced.
        QPainter painter(&picture);
        // Shifted by half the marker's size so that its centre lies on the position: (64, 128)
        // draws from (56, 120).
        painter.drawImage(marker - QPoint(MarkerSize / 2, MarkerSize / 2), MarkerImage());
    }
    if (picture.width() > View.width() || picture.height() > View.height())
        picture = picture.copy(MapCropRect(picture.size(), View, marker));
    if (Request.ForceDarkMode)
        picture.invertPixels();
    if (Request.Attribution)
        DrawAttribution(picture);
    return picture;
}

TStaticMapPane::TStaticMapPane(QWidget *Parent)
    : QWidget(Parent)
    , FImgMap(new QLabel(this))
    , FHint(new QLabel(this))
    , FBtnProvider(new QPushButton(LangConstOr("QMSelectMapProvider", "Select a map provider"), this))
    , FNetwork(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("pnlMap"));
    FImgMap->setObjectName(QStringLiteral("ImgMap"));
    FImgMap->setAlignment(Qt::AlignCenter);
    FImgMap->setFixedHeight(200);
    FImgMap->setMinimumWidth(200);
    FImgMap->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter watches its mouse releases instead.
    FImgMap->installEventFilter(this);
    FHint->setObjectName(QStringLiteral("lblMapOff"));
    FHint->setWordWrap(true);
    FHint->setText(LangConstOr("QMMapsOff", "No map is fetched until you choose a map provider: the position of "
                                            "the file would be sent to it."));
    FBtnProvider->setObjectName(QStringLiteral("btnMapProvider"));
    connect(FBtnProvider, &QPushButton::clicked, this, &TStaticMapPane::ChooseProvider);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FImgMap);
    layout->addWidget(FHint);
    layout->addWidget(FBtnProvider);
}

TStaticMapPane::~TStaticMapPane()
{
    if (FPending) {
        // abort() emits finished at once; disconnecting first keeps it from calling Finished on a
        // pane that is being destroyed.
        FPending->disconnect(this);
        FPending->abort();
    }
}

bool TStaticMapPane::HasPicture() const
{
    return !FPicture.isNull();
}

// Drops the picture, the link and any request under way. A request stopped here emits no
// MapFinished, because its connection to the pane is cut before the abort.
void TStaticMapPane::Clear()
{
    if (FPending) {
        FPending->disconnect(this);
        FPending->abort();
        FPending->deleteLater();
    }
    FPicture = QImage();
    FImgMap->clear();
    FImgMap->setToolTip(QString());
    FLink.clear();
}

// Starts fetching the map for a file's position, replacing whatever was shown. True means a
// request was sent and MapFinished will follow unless Clear or a newer request stops it; false
// means nothing was sent, either because maps are off and the hint is shown, or because no request
// could be built and the pane is hidden.
bool TStaticMapPane::RequestMap(const QString &FilePath, const QString &Latitude, const QString &Longitude)
{
    Clear();
    // An earlier call may have hidden the pane over a position it could not place.
    show();
    FHint->setVisible(!MapsEnabled);
    FImgMap->setVisible(MapsEnabled);
    if (!MapsEnabled)
        return false;
    const int provider = foundation::StaticMapsService;
    // The sizes are converted to 96 dpi units: a 400 pixel wide label at 192 dpi asks for 200. The
    // lower bound of 1 guards the division.
    const int dpi = std::max(1, FImgMap->logicalDpiX());
    // The key is looked up before BuildMapRequest checks the provider, so the range test here
    // keeps at() from throwing on a bad number.
    const std::optional<TMapRequest> request = BuildMapRequest(
        provider, foundation::IsDarkSkin(), Latitude, Longitude, FImgMap->width() * 96 / dpi,
        FImgMap->height() * 96 / dpi, provider >= 0 && provider < foundation::StaticMapsProviderCount
                                          ? foundation::StaticMapsAPIKeys.at(size_t(provider))
                                          : QString(),
        Server);
    if (!request) {
        // A position the projection cannot place shows no map at all.
        hide();
        return false;
    }
    FLink = request->Link;
    FImgMap->setToolTip(FLink.toString());
    QNetworkRequest get(request->Url);
    get.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quillenmark"));
    // Qt aborts a transfer that stalls for 30 seconds; this arrives as an error in Finished.
    get.setTransferTimeout(30000);
    QNetworkReply *reply = FNetwork->get(get);
    FPending = reply;
    // The limit holds while the reply comes, not once it is all in memory:
    // a longer one is stopped as soon as it passes it.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 Received, qint64 Total) {
        if (Received > MapReplyLimit || Total > MapReplyLimit)
            reply->abort();
    });
    // The lambda holds its own copies of the request and the path, so the result is judged by the
    // file it was asked for, not by the pane's present state.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, request = *request, FilePath] { Finished(reply, request, FilePath); });
    return true;
}

// Takes the reply of one request and ends in exactly one MapFinished, true only when a picture is
// shown. An error, an oversized body, or data that is not a PNG leaves the map empty and reports
// false.
void TStaticMapPane::Finished(QNetworkReply *Reply, const TMapRequest &Request, const QString &FilePath)
{
    // Deleted later because this runs inside the reply's own finished signal.
    Reply->deleteLater();
    if (FPending == Reply)
        FPending = nullptr;
    // The user has moved on: the map belongs to another file.
    if (CurrentFile && CurrentFile().compare(FilePath, Qt::CaseInsensitive) != 0) {
        Q_EMIT MapFinished(false);
        return;
    }
    QImage map;
    if (Reply->error() == QNetworkReply::NoError && Reply->bytesAvailable() <= MapReplyLimit)
        map.loadFromData(Reply->read(MapReplyLimit), "PNG");
    if (map.isNull()) {
        Q_EMIT MapFinished(false);
        return;
    }
    // The label's size now, which may differ from the size when the request was sent.
    const QSize view = FImgMap->size();
    FPicture = ComposeMapImage(map, Request, view);
    FImgMap->setPixmap(QPixmap::fromImage(FPicture));
    Q_EMIT MapFinished(true);
}

// Lets AskProvider choose a provider and turns maps on if it agrees. An unset AskProvider counts
// as a refusal. No map is requested here: whoever handles ProviderChosen has to call RequestMap.
void TStaticMapPane::ChooseProvider()
{
    // The dialog runs its own loop: the pane may go meanwhile.
    const QPointer<TStaticMapPane> alive(this);
    const bool chosen = AskProvider && AskProvider();
    if (!alive || !chosen)
        return;
    MapsEnabled = true;
    Q_EMIT ProviderChosen();
}

void TStaticMapPane::ShowHint()
{
    // Clear leaves the link empty, which is not a valid URL, so nothing opens without a request.
    if (FLink.isValid())
        QDesktopServices::openUrl(FLink);
}

bool TStaticMapPane::eventFilter(QObject *Watched, QEvent *Event)
{
    // The link is set as soon as a request is sent; asking for a picture as well keeps clicks on
    // an empty label from opening it. Returning true consumes the release.
    if (Watched == FImgMap && Event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton && HasPicture()) {
        ShowHint();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

} // namespace viewer
