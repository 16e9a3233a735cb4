#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTextBrowser;

// The about box: the program's name, tag line and version, its web links,
// and the credits page ("credits.html" beside the executable, else the
// built-in page). Links of the page open in the desktop's browser; the page
// itself never navigates and runs no script.
namespace shell {

// The maker's web addresses; a link shows only when its address is set.
extern QString QMWebSite;
extern QString QMWebSiteLicense;
extern QString QMWebSiteDonate;

// The tag line of a file description: what follows "Quillenmark - ", or the
// whole description (at most 1000 characters).
QString AboutTagLine(const QString &FileDescription);
// The name shown: the product name, with " (Portable)" in portable mode.
QString AboutProductName(const QString &ProductName, bool Portable);
// The style the credits page's body takes: the skin's window background
// and text colours as "#RRGGBB".
QString CreditsBodyStyle();

class TFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget *Parent = nullptr);

    // Shows the box modally, made on first use and kept.
    static void ShowAbout(QWidget *Owner);

    QLabel *lblAboutName = nullptr;
    QLabel *lblAboutTagLine = nullptr;
    QLabel *lblAboutVersion = nullptr;
    QLabel *lblAboutQMHome = nullptr;
    QLabel *lblQMLicense = nullptr;
    QLabel *lblDonate = nullptr;
    QTextBrowser *WebBrowser = nullptr;
    QPushButton *btnOK = nullptr;

    // Takes the skin's colours again (the skin may have changed).
    void ApplyBodyColors();

private:
    void LoadCredits();
    static QLabel *NewLinkLabel(QWidget *Parent, const char *Name, const QString &Caption, const QString &Address);

    QString FHtml;
};

} // namespace shell
