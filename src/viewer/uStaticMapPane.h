#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;

// A small map of where a photo or video was taken, drawn from a map service
// the user chose. Nothing is asked of any service until the user has chosen
// one: the position of every file viewed would otherwise leave the machine.
namespace viewer {

// The Web-Mercator tile of a position (the tile numbering of the common
// tile servers), with the fractions that place the point inside the tile.
struct TMapTile {
    double Column = 0;
    double Row = 0;
    QString ColumnText;
    QString RowText;
};

// Latitude and longitude are texts with "." decimals. None for text that
// is no number, a non-finite value, a latitude the projection cannot show
// (beyond ±85.0511, the poles among them) or a longitude beyond ±180. The
// column of longitude 180 wraps to 0.
std::optional<TMapTile> LatLonToTile(const QString &Latitude, const QString &Longitude, int Zoom);

// Everything one map needs from the provider table and the position.
struct TMapRequest {
    QUrl Url;   // what is downloaded
    QUrl Link;  // the provider's web map of the place
    bool Mercator = false;
    bool ForceDarkMode = false;
    bool Attribution = false; // the tile server's credit goes on the picture
    double Column = 0;
    double Row = 0;
};

// Only HTTPS, or plain HTTP to this machine (a local tile cache, a test),
// carries a position or a key.
bool IsAllowedMapServer(const QUrl &Url);

// The request for the position with the provider's template for the skin;
// Server, when set, replaces the scheme, host and port of the provider's
// own. None for an unknown provider, a position without a tile or a server
// that is not allowed. The key is percent-encoded into the query.
std::optional<TMapRequest> BuildMapRequest(int Provider, bool DarkSkin, const QString &Latitude,
                                           const QString &Longitude, int MapWidth96, int MapHeight96,
                                           const QString &Key, const QUrl &Server = {});

// Where the marker goes: inside a tile at the point's whole-percent place,
// else the centre of a map centred on the point.
QPoint MapMarkerPoint(bool Mercator, double Column, double Row, const QSize &Picture);
// A rectangle of View's size centred on Marker and moved to stay inside
// Picture (no larger than it).
QRect MapCropRect(const QSize &Picture, const QSize &View, const QPoint &Marker);
// The downloaded map with the marker, cut to View, inverted for a dark skin
// without a dark map style, with the tile server's credit.
QImage ComposeMapImage(const QImage &Map, const TMapRequest &Request, const QSize &View);

// The map panel of the info pane: the picture (a click opens the web map)
// and "Select a map provider".
class TStaticMapPane : public QWidget {
    Q_OBJECT
public:
    explicit TStaticMapPane(QWidget *Parent = nullptr);
    ~TStaticMapPane() override;

    // Whether the user chose a provider; until then no request is made.
    bool MapsEnabled = false;
    // Replaces the providers' own servers (settings: a tile cache, tests).
    QUrl Server;
    // The file shown now: a map that arrives for another file is dropped.
    std::function<QString()> CurrentFile;
    // Runs "Select a map provider"; true when the user chose one.
    std::function<bool()> AskProvider;

    // Starts the download of the map for FilePath; without a chosen
    // provider only the button shows. False when no request was made.
    bool RequestMap(const QString &FilePath, const QString &Latitude, const QString &Longitude);
    // No picture; pending downloads are dropped.
    void Clear();

    QLabel *ImgMap() const { return FImgMap; }
    QPushButton *ProviderButton() const { return FBtnProvider; }
    QUrl LinkUrl() const { return FLink; }
    bool HasPicture() const;
    // The picture as composed (null without one).
    QImage Picture() const { return FPicture; }

Q_SIGNALS:
    // A download ended: Shown when a picture was drawn.
    void MapFinished(bool Shown);
    void ProviderChosen();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Finished(QNetworkReply *Reply, const TMapRequest &Request, const QString &FilePath);
    void ChooseProvider();
    void ShowHint();

    QLabel *FImgMap = nullptr;
    QLabel *FHint = nullptr;
    QPushButton *FBtnProvider = nullptr;
    QNetworkAccessManager *FNetwork = nullptr;
    QPointer<QNetworkReply> FPending;
    QImage FPicture;
    QUrl FLink;
};

} // namespace viewer
