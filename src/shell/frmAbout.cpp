/*
 * Builds a modal information dialog around a text browser that shows an HTML page. The constructor
 * creates the widgets, then loads the page text into FHtml, and one shared method colours and
 * renders it. That method runs again before each showing, so a dialog that lives for the whole
 * session still follows the current skin. Links in the labels and in the page go to
 * QDesktopServices instead of being followed inside the dialog. The three address strings are read
 * during construction, so they must be set before the first ShowAbout.
 */
#include "shell/frmAbout.h"

#include "foundation/uColors.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"
#include "foundation/uWindowsVersion.h"
#include "foundation/uLanguageManager.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace shell {

// They start empty, and an empty address hides its label. A value set after the box has been built
// does not reach the existing labels.
QString QMWebSite;
QString QMWebSiteLicense;
QString QMWebSiteDonate;

namespace {

// Counted after the prefix has been cut off, so the prefix does not use up part of it.
constexpr int MaxTagLineLength = 1000;
// A credits page larger than this is not read.
constexpr qint64 MaxCreditsSize = 1024 * 1024;

// Carries no colours of its own: they come from the default style sheet that ApplyBodyColors sets
// before parsing. The text is decoded as UTF-8.
const char *const BuiltInCredits = R"HTML(<html><body>
<h3>Credits</h3>
<p>Quillenmark is built with the work of many people. Thank you to the authors of:</p>
<ul>
<li><a href="https://www.qt.io/">Qt</a>, the application framework</li>
<li><a href="https://www.7-zip.org/">7-Zip</a> (p7zip), for archives</li>
<li><a href="https://www.riverbankcomputing.com/software/qscintilla/">QScintilla</a>, the code view</li>
<li><a href="https://poppler.freedesktop.org/">Poppler</a> and <a href="https://mupdf.com/">MuPDF</a>, for documents</li>
<li><a href="https://taglib.org/">TagLib</a>, for audio tags</li>
<li><a href="https://exiftool.org/">ExifTool</a>, for picture details</li>
<li><a href="https://gstreamer.freedesktop.org/">GStreamer</a> and <a href="https://www.videolan.org/vlc/libvlc.html">libVLC</a>, for media</li>
<li><a href="https://github.com/frankosterfeld/qtkeychain">QtKeychain</a>, for secrets in the desktop keyring</li>
</ul>
<p>and of the run-time libraries they stand on:</p>
<ul>
<li><a href="https://www.openssl.org/">OpenSSL</a></li>
<li><a href="https://zlib.net/">zlib</a></li>
<li><a href="https://gcc.gnu.org/">The GNU C++ library</a></li>
</ul>
</body></html>
)HTML";

// Two digits per channel, padded with zero: red 255, green 128, blue 10 gives "#FF800A". Without
// the padding a small channel would shorten the text and make it an invalid colour.
QString HexColor(foundation::TColor Color)
{
    const QColor color = foundation::ColorToQColor(Color);
    return QString::asprintf("#%.2x%.2x%.2x", color.red(), color.green(), color.blue()).toUpper();
}

} // namespace

// The prefix is matched by exact case and at the start alone: "Quillenmark - Files" gives "Files".
// A text shorter than the prefix is safe here, since left() then returns it whole and the
// comparison fails.
QString AboutTagLine(const QString &FileDescription)
{
    const QLatin1String prefix("Quillenmark - ");
    if (FileDescription.left(prefix.size()) == prefix)
        return FileDescription.mid(prefix.size(), MaxTagLineLength);
    return FileDescription;
}

QString AboutProductName(const QString &ProductName, bool Portable)
{
    return Portable ? ProductName + QLatin1String(" (") + foundation::LangConst("QMPortable") + u')' : ProductName;
}

// Skin colour 1 is the background and 0 the text, the same pair ApplyBodyColors puts in the
// palette. Change both places together, or the page and the area around it will differ.
QString CreditsBodyStyle()
{
    return QStringLiteral("body { background-color: %1; color: %2; }")
        .arg(HexColor(foundation::GetSkinColor(1, false)), HexColor(foundation::GetSkinColor(0, false)));
}

void TFrmAbout::ShowAbout(QWidget *Owner)
{
    // The pointer becomes null when the box is destroyed along with its owner, so the next call
    // builds a new one instead of using a dead object. While the box lives, the Owner of later
    // calls is ignored.
    static QPointer<TFrmAbout> about;
    if (!about)
        about = new TFrmAbout(Owner);
    about->ApplyBodyColors();
    about->exec();
}

QLabel *TFrmAbout::NewLinkLabel(QWidget *Parent, const char *Name, const QString &Caption, const QString &Address)
{
    auto *label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    label->setTextFormat(Qt::RichText);
    // Both texts are escaped because they go into markup: a quote in the address would end the
    // href attribute, and an "&" in the caption would be read as an entity.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(Address.toHtmlEscaped(), Caption.toHtmlEscaped()));
    label->setToolTip(Address);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With this on, QLabel would open the link itself and not emit linkActivated, which the next
    // connection relies on.
    label->setOpenExternalLinks(false);
    connect(label, &QLabel::linkActivated, label, [](const QString &Link) { QDesktopServices::openUrl(QUrl(Link)); });
    // An explicit hide lasts when the dialog is shown later, so a label without an address stays
    // out of the layout.
    label->setVisible(!Address.isEmpty());
    return label;
}

TFrmAbout::TFrmAbout(QWidget *Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("FrmAbout"));
    // A dialog is a window of its own and does not take its parent's font by default, so it is
    // copied.
    if (Parent)
        setFont(Parent->font());
    const foundation::TCEVersionInfo version(QCoreApplication::applicationFilePath());
    setWindowTitle(QStringLiteral("About Quillenmark"));

    auto *imgQMIcon = new QLabel(this);
    imgQMIcon->setObjectName(QStringLiteral("imgQMIcon"));
    const QIcon icon = Parent && !Parent->windowIcon().isNull() ? Parent->windowIcon() : QApplication::windowIcon();
    imgQMIcon->setPixmap(icon.pixmap(48, 48));
    lblAboutName = new QLabel(AboutProductName(version.ProductName(), foundation::IsPortable), this);
    lblAboutName->setObjectName(QStringLiteral("lblAboutName"));
    QFont nameFont = lblAboutName->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 2);
    lblAboutName->setFont(nameFont);
    lblAboutTagLine = new QLabel(AboutTagLine(version.FileDescription()), this);
    lblAboutTagLine->setObjectName(QStringLiteral("lblAboutTagLine"));
    QFont tagFont = lblAboutTagLine->font();
    tagFont.setBold(true);
    lblAboutTagLine->setFont(tagFont);
    lblAboutVersion = new QLabel(version.ProductVersion(), this);
    lblAboutVersion->setObjectName(QStringLiteral("lblAboutVersion"));
    lblAboutVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblAboutQMHome = NewLinkLabel(this, "lblAboutQMHome", QMWebSite, QMWebSite);

    auto *names = new QVBoxLayout;
    names->addWidget(lblAboutName);
    names->addWidget(lblAboutTagLine);
    names->addWidget(lblAboutVersion);
    names->addWidget(lblAboutQMHome);
    auto *pnlAboutVersionLogo = new QHBoxLayout;
    pnlAboutVersionLogo->addWidget(imgQMIcon, 0, Qt::AlignTop);
    pnlAboutVersionLogo->addLayout(names, 1);

    lblQMLicense = NewLinkLabel(this, "lblQMLicense", QStringLiteral("Licence"), QMWebSiteLicense);
    WebBrowser = new QTextBrowser(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    // Otherwise the browser would load a clicked link in place of the credits. anchorClicked is
    // still emitted and passes the link on.
    WebBrowser->setOpenLinks(false);
    WebBrowser->setOpenExternalLinks(false);
    connect(WebBrowser, &QTextBrowser::anchorClicked, this, [](const QUrl &Link) { QDesktopServices::openUrl(Link); });
    lblDonate = NewLinkLabel(this, "lblDonate", QStringLiteral("Donate"), QMWebSiteDonate);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setToolTip(QStringLiteral("Close this dialog box"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblDonate);
    bottom->addStretch();
    bottom->addWidget(btnOK);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pnlAboutVersionLogo);
    layout->addWidget(lblQMLicense);
    layout->addWidget(WebBrowser, 1);
    layout->addLayout(bottom);
    resize(520, 480);
    // Needs WebBrowser to exist, since it fills and colours it.
    LoadCredits();
    // The box is kept: a later language takes the portable mark along.
    connect(&foundation::LanguageManager(), &foundation::TLanguageManager::LanguageChanged, this, [this, version] {
        // The version is captured by value: this runs after the constructor has returned and its
        // local is gone.
        lblAboutName->setText(AboutProductName(version.ProductName(), foundation::IsPortable));
    });
}

// The page beside the executable when there is one (relative links and
// pictures resolve against its folder), else the built-in one.
void TFrmAbout::LoadCredits()
{
    QFile credits(QDir(foundation::AppFolder).filePath(QStringLiteral("credits.html")));
    // An empty folder would make the path relative to the working directory, so it is refused. A
    // missing file has size 0, passes the limit and then fails to open, which leads to the
    // built-in page. A file of exactly 1048576 bytes is still read, one byte more is not.
    if (!foundation::AppFolder.isEmpty() && credits.size() <= MaxCreditsSize && credits.open(QIODevice::ReadOnly)) {
        WebBrowser->setSearchPaths({foundation::AppFolder});
        WebBrowser->document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(credits).absoluteFilePath()));
        FHtml = QString::fromUtf8(credits.readAll());
    } else {
        FHtml = QString::fromUtf8(BuiltInCredits);
    }
    ApplyBodyColors();
}

// The default style sheet affects only HTML set after it, so the page is parsed again from FHtml
// on each call. The palette covers the part of the view that the document does not fill.
void TFrmAbout::ApplyBodyColors()
{
    QPalette colors = WebBrowser->palette();
    colors.setColor(QPalette::Base, foundation::ColorToQColor(foundation::GetSkinColor(1, false)));
    colors.setColor(QPalette::Text, foundation::ColorToQColor(foundation::GetSkinColor(0, false)));
    WebBrowser->setPalette(colors);
    WebBrowser->document()->setDefaultStyleSheet(CreditsBodyStyle());
    WebBrowser->setHtml(FHtml);
}

} // namespace shell
