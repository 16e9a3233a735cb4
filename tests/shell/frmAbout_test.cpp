/*
 * Tests the about box: the helpers that make its texts, the credits page, the portable mark and
 * the handling of links. The fixture points the program folder at a temporary directory, so a test
 * decides whether a credits file exists before it constructs the box. It also routes https links
 * to a recorder, so that no real browser starts.
 */
#include "foundation/uSettingsPaths.h"
#include "shell/frmAbout.h"
#include "foundation/uLanguageManager.h"
#include "support/TempDir.h"

#include <QDesktopServices>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

using namespace shell;

namespace {

// Stands for the desktop's browser: records what it is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public Q_SLOTS:
    // Qt's URL handler calls this by its name through the meta-object, so it has to stay a slot
    // called open with one QUrl parameter.
    void open(const QUrl &Url) { Opened.append(Url); }
};

} // namespace

TEST(AboutTexts, TagLineFollowsTheProductPrefix)
{
    struct Case {
        const char *Description;
        QString TagLine;
    } cases[] = {
        {"Quillenmark - Two panes", "Two panes"},
        {"Dual pane tool", "Dual pane tool"},
        {"Quillenmark -Two panes", "Quillenmark -Two panes"},
        {"quillenmark - two panes", "quillenmark - two panes"},
        {"Quillenmark - ", ""},
        {"", ""},
    };
    // The prefix is matched with its case and with a blank on both sides of the hyphen; otherwise
    // the description is returned whole.
    for (const Case &c : cases)
        EXPECT_EQ(AboutTagLine(QLatin1String(c.Description)), c.TagLine) << c.Description;
    // The limit applies after the prefix is cut: 1500 characters remain and 1000 are kept.
    EXPECT_EQ(AboutTagLine("Quillenmark - " + QString(1500, u'x')).size(), 1000);
    EXPECT_EQ(AboutProductName("Quillenmark", false), "Quillenmark");
    EXPECT_EQ(AboutProductName("Quillenmark", true), "Quillenmark (Portable)");
    EXPECT_TRUE(QRegularExpression("^body \\{ background-color: #[0-9A-F]{6}; color: #[0-9A-F]{6}; \\}$")
                    .match(CreditsBodyStyle())
                    .hasMatch())
        << CreditsBodyStyle().toStdString();
}

class AboutBoxTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // AppFolder is a global shared with other tests, so it is put back in TearDown. The value
        // set here ends in a slash.
        SavedAppFolder = foundation::AppFolder;
        foundation::AppFolder = path() + '/';
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    }
    void TearDown() override
    {
        // The handler refers to the browser member, which dies with the fixture, so it must be
        // unregistered first.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        foundation::AppFolder = SavedAppFolder;
    }

    QString SavedAppFolder;
    UrlRecorder browser;
};

TEST_F(AboutBoxTest, ShowsTheBuiltInCreditsOrTheFileBesideTheProgram)
{
    // Nothing has been written to the folder yet, so this box falls back on the built-in page.
    TFrmAbout builtIn;
    EXPECT_EQ(builtIn.lblAboutName->text(), "Quillenmark");
    EXPECT_EQ(builtIn.lblAboutVersion->text(), QM_VERSION);
    EXPECT_TRUE(builtIn.WebBrowser->toPlainText().contains("Credits"));
    EXPECT_TRUE(builtIn.WebBrowser->toPlainText().contains("7-Zip"));
    // Links without an address set are not shown.
    EXPECT_TRUE(builtIn.lblDonate->isHidden());

    writeFile("credits.html", "<html><body><p>Our own thanks to <a href=\"https://example.org/friend\">a friend</a>.</p>"
                              "</body></html>");
    TFrmAbout fromFile;
    EXPECT_TRUE(fromFile.WebBrowser->toPlainText().contains("Our own thanks to a friend."));
    EXPECT_FALSE(fromFile.WebBrowser->toPlainText().contains("7-Zip"));
}

// The box is kept between showings: the portable mark follows the language.
TEST_F(AboutBoxTest, ThePortableMarkFollowsTheLanguage)
{
    writeFile("Lang/Deutsch.lng", "[Header]\nLangID=1031\n[$CONSTANTS]\nQMPortable=Tragbar\n");
    const bool wasPortable = foundation::IsPortable;
    // The flag is set before the box is built, because the constructor already puts the mark into
    // the name.
    foundation::IsPortable = true;
    foundation::TLanguageManager &languages = foundation::LanguageManager();
    languages.ScanForLangFiles(pathOf("Lang"));
    languages.SetCurrentLanguageID(0);
    TFrmAbout about;
    EXPECT_EQ(about.lblAboutName->text(), "Quillenmark (Portable)");
    languages.SetCurrentLanguageID(1031);
    EXPECT_EQ(about.lblAboutName->text(), "Quillenmark (Tragbar)");
    // The name is made again on a language change, not when the flag changes. The flag is
    // therefore cleared before the switch, and its old value comes back only after it, which
    // leaves the label without a mark.
    foundation::IsPortable = false;
    languages.SetCurrentLanguageID(0);
    foundation::IsPortable = wasPortable;
    EXPECT_EQ(about.lblAboutName->text(), "Quillenmark");
}

TEST_F(AboutBoxTest, ALinkOpensInTheBrowserAndThePageStays)
{
    writeFile("credits.html", "<html><body><p>Thanks to <a href=\"https://example.org/friend\">a friend</a>.</p>"
                              "</body></html>");
    TFrmAbout about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QTextBrowser *page = about.WebBrowser;
    const QString before = page->toHtml();
    page->setFocus();
    // Tab moves the focus to the first link and Return activates it, so the page needs the
    // keyboard focus and an exposed window.
    QTest::keyClick(page, Qt::Key_Tab);
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_EQ(browser.Opened, QList<QUrl>{QUrl("https://example.org/friend")});
    EXPECT_EQ(page->toHtml(), before);
    // A browser widget that had followed the link itself would now have a source address.
    EXPECT_TRUE(page->source().isEmpty());
}

#include "frmAbout_test.moc"
