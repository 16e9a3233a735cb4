/*
 * Runs the update check against a local HTTP server that serves a small XML description and a
 * release file. CheckForUpdates starts a check and returns while it runs; the tests then press the
 * dialog's buttons and wait for the end. What happened is read from the settings, the recorded
 * questions, the server's request list and the downloads folder. The settings, the description's
 * address and the download folder are globals, so the fixture sets them before a test and clears
 * the address, the folder and the callback afterwards.
 */
#include "LoopbackHttpServer.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsPaths.h"
#include "shell/frmAutoUpdate.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace shell;

namespace {

// A script that would leave a mark if anything ran it.
QByteArray Payload(const QString &Mark)
{
    // The padding adds 200 * 1024 = 204800 bytes to the script, so a description made from the
    // first 1000 bytes is clearly too short for what the server sends.
    return "#!/bin/sh\ntouch '" + Mark.toUtf8() + "'\n" + QByteArray(200 * 1024, 'x');
}

// The size and digest are taken from the Payload argument, not from what the server holds, so a
// test can describe one file and serve another. An empty Digest means the matching SHA-256 is
// worked out here; a given one is written as it stands.
QByteArray Description(const QByteArray &Version, const QByteArray &Payload, const QByteArray &Digest = {})
{
    const QByteArray digest = Digest.isEmpty() ? QCryptographicHash::hash(Payload, QCryptographicHash::Sha256).toHex() : Digest;
    return "<?xml version=\"1.0\"?><mxWebUpdate><mxProduct>Quillenmark</mxProduct><mxVersion>" + Version
           + "</mxVersion><mxDownload>release.sh</mxDownload><mxClientSideName>quillenmark-setup.sh</mxClientSideName>"
             "<mxRunParameters>--install</mxRunParameters><mxSize>"
           + QByteArray::number(Payload.size()) + "</mxSize><mxSHA256>" + digest + "</mxSHA256></mxWebUpdate>";
}

// Stands for the desktop's browser: records what it is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public Q_SLOTS:
    // setUrlHandler is given this slot by its name and Qt calls it through the meta-object, so a
    // rename would show up at run time and not when compiling.
    void open(const QUrl &Url) { Opened.append(Url); }
};

} // namespace

// Each test starts with an automatic check due, no reminder in the way, and a release file on the
// server. The description is left to the test, which has to serve info.xml itself before it calls
// check().
class AutoUpdateTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its server.
        ASSERT_TRUE(server.Running());
        foundation::SettingsIniPath = writeFile("Quillenmark.ini", "[AutoUpdate]\r\nFrequency=0\r\n");
        // With frequency 0 a check made three days ago is due, while
        // AnAutomaticCheckWaitsForItsTime shows that one made an hour ago is not.
        foundation::AutoUpdateFrequency = 0;
        foundation::AutoUpdateLastChecked = QDateTime::currentDateTime().addDays(-3);
        // The reminder lies in the past as well, so it does not hold back an automatic check.
        foundation::AutoUpdateDontAskBefore = foundation::AutoUpdateLastChecked;
        AutoUpdateVersionInfoURL = server.Url("info.xml").toString();
        // The folder is named but not created here; downloads() gives an empty list for a folder
        // that does not exist.
        AutoUpdateDownloadFolder = pathOf("Downloads");
        OnReleaseDownloaded = [this](const QString &File) { shown.append(File); };
        mark = pathOf("ran");
        payload = Payload(mark);
        server.Serve("release.sh", payload);
    }
    void TearDown() override
    {
        AutoUpdateForm().hide();
        // The callback captures this fixture, which is about to be destroyed, so it must not stay
        // behind in the global.
        OnReleaseDownloaded = nullptr;
        AutoUpdateVersionInfoURL.clear();
        AutoUpdateDownloadFolder.clear();
    }

    // Runs a check until it asks its question or ends.
    static void check(bool Manual)
    {
        CheckForUpdates(Manual);
        // The wait ends in either case: the check is over, or the dialog stands open with the
        // check still running. A failed ASSERT leaves this helper alone and not the calling test,
        // so tests that need the dialog assert its visibility again.
        ASSERT_TRUE(WaitUntil([] { return !UpdateCheckRunning() || AutoUpdateForm().isVisible(); }));
    }
    // Runs it to its end, and lets a message it has to say come up.
    static void finish()
    {
        ASSERT_TRUE(WaitUntil([] { return !UpdateCheckRunning(); }));
        // The running state can end before a message is shown, so the event loop is turned once
        // more before messages() is read.
        QCoreApplication::processEvents();
    }
    // Gives the texts of the questions asked since the test began. A test with several cases notes
    // the count before a case and looks at what lies beyond it.
    QStringList messages() const
    {
        QStringList texts;
        for (const foundation::TTaskDialogQuestion &question : answers.Questions())
            texts.append(question.Dialog.Content);
        return texts;
    }
    QDateTime storedDate(const char *Key) const
    {
        // Reads through a new ini object instead of the global variable, so the value must have
        // been written. A missing key gives an invalid date, which fails the range checks.
        return foundation::TMemIniFile(foundation::SettingsIniPath)
            .ReadDateTime(QStringLiteral("AutoUpdate"), QLatin1String(Key), QDateTime());
    }
    // Hidden files count too, so a partial download under a dotted name would be noticed. QDir
    // sorts the names, which lets tests compare with a fixed list.
    QStringList downloads() const { return QDir(pathOf("Downloads")).entryList(QDir::Files | QDir::Hidden); }

    LoopbackHttpServer server;
    // No answer is pushed in these tests; the object serves to record the questions.
    foundation::TScriptedTaskDialogAnswers answers;
    QStringList shown;
    // The payload would create this file if it were run, so its absence shows that nothing ran it.
    QString mark;
    QByteArray payload;
};

// Goes through the ways to leave the dialog without updating. Every one must record the time of
// the check, abort the process and fetch no release; the three reminder entries must also store a
// date.
TEST_F(AutoUpdateTest, ANewerReleaseIsOfferedAndPostponing)
{
    server.Serve("info.xml", Description("999.1", payload));
    struct Case {
        const char *Name;
        std::function<void(TfrmAutoUpdate &)> Choose;
        // The reminder stored for a given time; null: none stored.
        std::function<QDateTime(const QDateTime &)> Reminder;
    } cases[] = {
        {"Postpone", [](TfrmAutoUpdate &Form) { Form.btnCancel->click(); }, nullptr},
        {"closed", [](TfrmAutoUpdate &Form) { Form.reject(); }, nullptr},
        {"Remind me as of tomorrow", [](TfrmAutoUpdate &Form) { Form.itAUNextDay->trigger(); },
         [](const QDateTime &At) { return At.addSecs(24 * 3600); }},
        {"Remind me as of next week", [](TfrmAutoUpdate &Form) { Form.itAUNextWeek->trigger(); },
         [](const QDateTime &At) { return At.addDays(7); }},
        {"Remind me as of next month", [](TfrmAutoUpdate &Form) { Form.itAUNextMonth->trigger(); },
         [](const QDateTime &At) { return At.addMonths(1); }},
    };
    for (const Case &c : cases) {
        // For the cases without a reminder the global must still hold this value after the round.
        const QDateTime reminderBefore = foundation::AutoUpdateDontAskBefore;
        // One second of slack before, and another after the round, lets a time stored in whole
        // seconds still fall inside the range.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        check(false);
        TfrmAutoUpdate &form = AutoUpdateForm();
        ASSERT_TRUE(form.isVisible()) << c.Name;
        EXPECT_EQ(form.pcAutoUpdate->currentIndex(), 0);
        EXPECT_EQ(form.lblVersionFrom->text(), QM_VERSION);
        EXPECT_EQ(form.lblVersionTo->text(), "999.1");
        c.Choose(form);
        finish();
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        EXPECT_FALSE(form.isVisible()) << c.Name;
        EXPECT_TRUE(form.ProcessAborted) << c.Name;
        const QDateTime lastChecked = storedDate("LastChecked");
        EXPECT_TRUE(lastChecked >= before && lastChecked <= after) << c.Name;
        const QDateTime reminder = storedDate("DontAskBefore");
        if (!c.Reminder) {
            EXPECT_EQ(foundation::AutoUpdateDontAskBefore, reminderBefore) << c.Name;
        } else {
            // The moment of the click is not known exactly, so the reminder is worked out for both
            // ends of the round. For tomorrow it must lie between before + 86400 s and after +
            // 86400 s.
            EXPECT_TRUE(reminder >= c.Reminder(before) && reminder <= c.Reminder(after)) << c.Name;
        }
        EXPECT_TRUE(messages().isEmpty()) << c.Name;
        // Ready for the next round: due again, no reminder.
        foundation::AutoUpdateLastChecked = QDateTime::currentDateTime().addDays(-3);
        foundation::AutoUpdateDontAskBefore = foundation::AutoUpdateLastChecked;
    }
    // Checked once for the five rounds together, since the server keeps its request list.
    EXPECT_FALSE(server.Requests().contains("/release.sh"));
    EXPECT_TRUE(downloads().isEmpty());
}

// A portable copy is never updated from the dialog: OK leads to the
// download page and postpones; nothing is fetched.
TEST_F(AutoUpdateTest, APortableCopyIsSentToTheDownloadPage)
{
    server.Serve("info.xml", Description("999.1", payload));
    UrlRecorder browser;
    // From here QDesktopServices hands https addresses to the recorder and opens no browser. The
    // handler is removed again while the recorder still exists.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    const bool wasPortable = foundation::IsPortable;
    foundation::IsPortable = true;
    QMWebSiteDownload = QStringLiteral("https://example.org/download");
    check(true);
    TfrmAutoUpdate &form = AutoUpdateForm();
    ASSERT_TRUE(form.isVisible());
    // The button's hint names the page, so the user can see where OK leads before pressing it.
    EXPECT_EQ(form.btnOK->toolTip(), QMWebSiteDownload);
    form.btnOK->click();
    finish();
    foundation::IsPortable = wasPortable;
    QMWebSiteDownload.clear();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(browser.Opened, QList<QUrl>{QUrl("https://example.org/download")});
    EXPECT_TRUE(form.ProcessAborted);
    EXPECT_FALSE(server.Requests().contains("/release.sh"));
    EXPECT_TRUE(downloads().isEmpty());
}

// The automatic check goes first, while the message list is still empty. The manual one follows at
// once although a check has just been made: a request by the user does not wait for the schedule.
TEST_F(AutoUpdateTest, TheSameVersionIsReportedOnlyOnRequest)
{
    server.Serve("info.xml", Description(QM_VERSION, payload));
    check(false);
    finish();
    EXPECT_TRUE(messages().isEmpty());
    check(true);
    finish();
    EXPECT_EQ(messages(), QStringList{"Congratulations! Quillenmark is up to date."});
    EXPECT_FALSE(AutoUpdateForm().isVisible());
}

// Neither call may start anything: an hour is too short under frequency 0, and under frequency 3
// even a check a year old is not due. A check that started would be running when CheckForUpdates
// returns, so the state can be tested without waiting.
TEST_F(AutoUpdateTest, AnAutomaticCheckWaitsForItsTime)
{
    server.Serve("info.xml", Description(QM_VERSION, payload));
    foundation::AutoUpdateLastChecked = QDateTime::currentDateTime().addSecs(-3600);
    CheckForUpdates(false);
    EXPECT_FALSE(UpdateCheckRunning());
    foundation::AutoUpdateFrequency = 3;
    foundation::AutoUpdateLastChecked = QDateTime::currentDateTime().addYears(-1);
    CheckForUpdates(false);
    EXPECT_FALSE(UpdateCheckRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.Requests().isEmpty());
}

// Calls again both while the description is being fetched and while the dialog waits for an
// answer. A single request for info.xml shows that the extra calls were dropped and not queued.
TEST_F(AutoUpdateTest, ASecondCheckWhileOneRunsDoesNothing)
{
    server.Serve("info.xml", Description("999.1", payload));
    CheckForUpdates(true);
    EXPECT_TRUE(UpdateCheckRunning());
    CheckForUpdates(true);
    CheckForUpdates(false);
    ASSERT_TRUE(WaitUntil([] { return AutoUpdateForm().isVisible(); }));
    CheckForUpdates(true);
    AutoUpdateForm().btnCancel->click();
    finish();
    EXPECT_EQ(server.Requests(), QStringList{"/info.xml"});
}

TEST_F(AutoUpdateTest, TheReleaseIsSavedCheckedAndNeverRun)
{
    server.Serve("info.xml", Description("999.1", payload));
    // The name the release would take is in use, so the download has to choose another:
    // "quillenmark-setup.sh" becomes "quillenmark-setup (2).sh", with the number placed before the
    // extension.
    writeFile("Downloads/quillenmark-setup.sh", "an older file of the user");
    check(true);
    TfrmAutoUpdate &form = AutoUpdateForm();
    ASSERT_TRUE(form.isVisible());
    form.btnOK->click();
    finish();
    const QString saved = pathOf("Downloads/quillenmark-setup (2).sh");
    EXPECT_EQ(shown, QStringList{saved});
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), payload);
    // No execute bit may be set for owner, group or others, so the saved script cannot be started
    // by its path until the user allows it.
    EXPECT_FALSE(file.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    // Both names are listed: the user's file stays beside the new one. The blank sorts before the
    // dot, hence the order.
    EXPECT_EQ(downloads(), QStringList({"quillenmark-setup (2).sh", "quillenmark-setup.sh"}));
    EXPECT_EQ(form.lblDownloadPath->text(), saved);
    EXPECT_EQ(form.prgDownload->value(), 1000);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().contains(saved));
    EXPECT_FALSE(QFile::exists(mark));
}

// The release fails in three ways: the digest differs, more bytes arrive than the described 1000,
// or the address has no file. A file that was deleted is reported even after an automatic check,
// while a failed transfer is reported only for a manual one.
TEST_F(AutoUpdateTest, AFailedDownloadLeavesNothing)
{
    const QByteArray wrongDigest = QCryptographicHash::hash("something else", QCryptographicHash::Sha256).toHex();
    struct Case {
        const char *Name;
        QByteArray Description;
        bool Manual;
        const char *Message; // empty: nothing is said
    } cases[] = {
        {"a wrong digest", Description("999.1", payload, wrongDigest), false, "has been deleted"},
        {"a file longer than described", Description("999.1", payload.left(1000)), true, "has been deleted"},
        {"a missing file, on request", QByteArray(Description("999.1", payload)).replace("release.sh", "gone.sh"), true,
         "An error occured during the download"},
        {"a missing file, on schedule", QByteArray(Description("999.1", payload)).replace("release.sh", "gone.sh"), false, ""},
    };
    for (const Case &c : cases) {
        server.Serve("info.xml", c.Description);
        // The round before recorded its own check time, so without this the automatic cases would
        // not be due.
        foundation::AutoUpdateLastChecked = QDateTime::currentDateTime().addDays(-3);
        const qsizetype asked = answers.Questions().size();
        check(c.Manual);
        ASSERT_TRUE(AutoUpdateForm().isVisible()) << c.Name;
        AutoUpdateForm().btnOK->click();
        finish();
        // Takes the messages of this round alone: with two asked before it, the list starts at the
        // third.
        const QStringList said = messages().mid(asked);
        if (QLatin1String(c.Message).isEmpty()) {
            EXPECT_TRUE(said.isEmpty()) << c.Name;
        } else {
            ASSERT_EQ(said.size(), 1) << c.Name;
            EXPECT_TRUE(said.first().contains(QLatin1String(c.Message))) << c.Name << ": " << said.first().toStdString();
        }
        EXPECT_TRUE(downloads().isEmpty()) << c.Name << ": " << downloads().join(", ").toStdString();
    }
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(QFile::exists(mark));
}

// Each address is tried twice, first by an automatic check, which must stay silent, then by a
// manual one, which must give the reason.
TEST_F(AutoUpdateTest, ACheckThatCannotRunSaysWhyOnRequestOnly)
{
    struct Case {
        const char *Name;
        QString Address;
        const char *Message;
    } cases[] = {
        {"no address", QString(), "No address is set"},
        {"plain http elsewhere", QStringLiteral("http://192.0.2.1/info.xml"), "not an https address"},
        {"a missing description", server.Url("missing.xml").toString(), "could not be read"},
    };
    for (const Case &c : cases) {
        AutoUpdateVersionInfoURL = c.Address;
        const qsizetype asked = answers.Questions().size();
        foundation::AutoUpdateLastChecked = QDateTime::currentDateTime().addDays(-3);
        check(false);
        finish();
        EXPECT_EQ(answers.Questions().size(), asked) << c.Name;
        check(true);
        finish();
        // Also guards the next line: last() on an empty list is not allowed.
        ASSERT_GT(answers.Questions().size(), asked) << c.Name;
        EXPECT_TRUE(messages().last().contains(QLatin1String(c.Message))) << c.Name << ": " << messages().last().toStdString();
    }
    // The two requests are the automatic and the manual try of the third address; the first two
    // cases never reach this server.
    EXPECT_EQ(server.Requests(), QStringList({"/missing.xml", "/missing.xml"}));
}

#include "frmAutoUpdate_test.moc"
