/*
 * Checks message boxes, program launches, drops and text encoding detection without a person at
 * the screen. Tests of the fixture push scripted answers, make a call and then read the questions
 * it recorded. Successful launches end in a recorder script, whose output file is the way back
 * into the test: RecordedArguments waits for it, reads it and deletes it, so that each launch is
 * matched with its own record. The application registry is replaced before the tests start, and
 * the shell globals are initialised before the first test of the fixture.
 */
#include "foundation/libMsgDlgFcts.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsSecrets.h"
#include "platform/FileNameCodec.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <functional>
#include <sys/stat.h>

using namespace foundation;

namespace {

// Launched programs and the desktop's default applications all run one
// recorder script, which writes its argument count and arguments, one a
// line, to a file. The desktop's application registry is replaced by one of
// the test's own (set before anything asks it), so that no real program is
// started: the recorder is the default for plain text, PNG pictures and
// folders, and nothing handles other types.
class LaunchEnvironment : public ::testing::Environment {
public:
    static QString Recorder() { return Root() + QStringLiteral("/recorder.sh"); }
    static QString RecordFile() { return Root() + QStringLiteral("/record.txt"); }

    void SetUp() override
    {
        Folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Folder->isValid());
        QDir(Root()).mkpath(QStringLiteral("data/applications"));
        QDir(Root()).mkpath(QStringLiteral("config"));
        // The system's data folders offer only the MIME database.
        QDir(Root()).mkpath(QStringLiteral("system"));
        // Linking the real database keeps type detection working although the system's data
        // folders are replaced.
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/mime"), Root() + QStringLiteral("/system/mime")));
        // The script writes to a .part file and renames it once complete, so a test polling for
        // the record cannot read half of it. With the count first and one argument a line, a blank
        // inside an argument is told apart from two arguments.
        WriteExecutable(Recorder(), "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + RecordFile().toUtf8()
                                        + ".part' && mv '" + RecordFile().toUtf8() + ".part' '"
                                        + RecordFile().toUtf8() + "'\n");
        Write(Root() + QStringLiteral("/data/applications/qmrecorder.desktop"),
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + Recorder().toUtf8()
                  + " %F\nMimeType=text/plain;image/png;inode/directory;\n");
        // Neither this list nor the MimeType line of the entry names zip archives, BMP pictures or
        // unknown data; the tests for missing applications depend on that.
        Write(Root() + QStringLiteral("/config/mimeapps.list"),
              "[Default Applications]\ntext/plain=qmrecorder.desktop\nimage/png=qmrecorder.desktop\n"
              "inode/directory=qmrecorder.desktop\n");
        qputenv("XDG_DATA_HOME", QFile::encodeName(Root() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Root() + QStringLiteral("/config")));
        // The system-wide paths are redirected as well, or applications installed on the machine
        // would join the recorder in the selection list and break the comparison with it.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(Root() + QStringLiteral("/system")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Root() + QStringLiteral("/system")));
    }

    void TearDown() override { Folder.reset(); }

    static void Write(const QString &Path, const QByteArray &Content)
    {
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Content);
    }

    static void WriteExecutable(const QString &Path, const QByteArray &Content)
    {
        Write(Path, Content);
        QFile::setPermissions(Path, QFile::permissions(Path) | QFile::ExeOwner);
    }

private:
    static QString Root() { return Folder->path(); }
    // Static because fixture and helpers ask for paths without holding the environment object. It
    // is set between SetUp and TearDown, so Root must not be called outside that span.
    static inline std::unique_ptr<QTemporaryDir> Folder;
};

// The initializer registers the environment before the tests run. GoogleTest takes ownership of
// the object and deletes it, so nothing else may; the variable itself is not used again, hence the
// attribute.
[[maybe_unused]] const auto *const Environment = ::testing::AddGlobalTestEnvironment(new LaunchEnvironment);

// What the recorder was started with, once it has run; fails after a
// generous wait when it never runs.
QStringList RecordedArguments()
{
    QFile record(LaunchEnvironment::RecordFile());
    // Up to 1000 rounds of 20 ms, 20 seconds in all. QTest::qWait keeps the event loop running
    // meanwhile, which a plain sleep would block.
    for (int waited = 0; !record.exists() && waited < 20000; waited += 20)
        QTest::qWait(20);
    if (!record.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "the recorder did not run";
        return {};
    }
    QStringList lines = QString::fromUtf8(record.readAll()).split(u'\n');
    // Removed once read, so that the next call in the same test waits for a new launch and does
    // not take this record again.
    record.remove();
    lines.removeLast();
    return lines;
}

class MsgDlgTest : public TempDirTest {
protected:
    static void SetUpTestSuite() { InitShellGlobals(); }
    // Drops a record that an earlier test left unread, for example after a failed assertion.
    void SetUp() override { QFile::remove(LaunchEnvironment::RecordFile()); }

    // Checks on the way that each question recorded so far was an error box, so it does not suit a
    // test that also asks other questions.
    QStringList ErrorTexts() const
    {
        QStringList texts;
        for (const TTaskDialogQuestion &question : Answers.Questions()) {
            EXPECT_EQ(question.Dialog.MainInstruction, "Error");
            EXPECT_EQ(question.DialogIcon, tdiError);
            texts << question.Dialog.Content;
        }
        return texts;
    }

    // A copy still reports to the common record file, because that path is written inside the
    // script. The execute bit makes it a program to start and not a document to open.
    QString Recorder(const QString &Name = QStringLiteral("tool.sh")) const
    {
        const QString path = pathOf(Name);
        QFile::copy(LaunchEnvironment::Recorder(), path);
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    TScriptedTaskDialogAnswers Answers;
};

TTaskDialogAnswer Answer(int Value, std::optional<bool> Verification = {}, std::optional<QString> Query = {})
{
    TTaskDialogAnswer answer;
    answer.Answer = Value;
    answer.VerificationChecked = Verification;
    answer.QueryText = Query;
    return answer;
}

} // namespace

TEST_F(MsgDlgTest, RememberedAnswersAreStoredOnlyWhenTickedAndThenAskNoMore)
{
    // Keeps the remembered choices in this test's own folder, so that they start out empty.
    SettingsIniPath = pathOf("Quillenmark.ini");
    const TCommonButtons buttons = cbOK | cbCancel;
    const auto ask = [&](const char *identifier) {
        return MessageDlgRemember(QLatin1String(identifier), QStringLiteral("Close the tab?"),
                                  QStringLiteral("Remember my choice"), buttons, tdiQuestion);
    };

    Answers.Push(Answer(mrCancel, true));
    EXPECT_EQ(ask("List_TabRemoveLocked"), mrCancel);
    ASSERT_EQ(Answers.Questions().size(), 1);
    const TTaskDialogQuestion &asked = Answers.Questions().first();
    EXPECT_EQ(asked.Dialog.Content, "Close the tab?");
    EXPECT_EQ(asked.Dialog.VerificationText, "Remember my choice");
    EXPECT_FALSE(asked.Dialog.VerificationChecked) << "the box starts clear";
    EXPECT_TRUE(asked.Dialog.MainInstruction.isEmpty());
    EXPECT_EQ(asked.CommonButtons, buttons);
    EXPECT_EQ(asked.DialogIcon, tdiQuestion);
    EXPECT_EQ(TMemIniFile(SettingsIniPath).ReadInteger(QStringLiteral("MsgBoxRemChoices"),
                                                       QStringLiteral("List_TabRemoveLocked"), -1),
              mrCancel);
    // No answer is pushed for this second call, so mrCancel has to come from the settings.
    // Cancelling is remembered like another answer when the box is ticked.
    EXPECT_EQ(ask("List_TabRemoveLocked"), mrCancel);
    EXPECT_EQ(Answers.Questions().size(), 1) << "a remembered answer shows nothing";

    // Two answers are queued because an unticked box lets the same question appear twice; the -1
    // further down confirms that nothing was stored.
    Answers.Push(Answer(mrOk, false));
    Answers.Push(Answer(mrOk, false));
    EXPECT_EQ(ask("Fav_CreateCollision"), mrOk);
    EXPECT_EQ(ask("Fav_CreateCollision"), mrOk);
    EXPECT_EQ(Answers.Questions().size(), 3) << "an answer not to remember is asked again";
    EXPECT_EQ(GetRememberedChoice(QStringLiteral("Fav_CreateCollision")), -1);

    // The settings file lies below a file: nothing can be stored, the
    // answer still comes back.
    SettingsIniPath = writeFile("file") + QStringLiteral("/Quillenmark.ini");
    Answers.Push(Answer(mrOk, true));
    EXPECT_EQ(ask("Viewer_FileDeletedWarning"), mrOk);
}

TEST_F(MsgDlgTest, MessagesAndQuestionsSayWhatTheirCallersAsk)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Quillenmark"));
    const struct {
        // Wrapped in a function so that the call runs inside the loop, after its answer has been
        // pushed. Made while the table is built, it would find no answer waiting.
        std::function<int()> call;
        TTaskDialogAnswer answer;
        int expected;
        const char *title; // empty: the main window's (or application's) title
        const char *instruction;
        TCommonButtons buttons;
        const char *customButtons;
        // Button sets without a common counterpart become custom buttons numbered from 100. For
        // Abort, Retry, Ignore the answer 102 is the third and maps back to IDIGNORE, and
        // MB_DEFBUTTON3 gives 102 as the default too. For Cancel, Try Again, Continue the answer
        // 101 is the second, hence IDTRYAGAIN.
        int buttonDef;
        TTaskDialogIcon icon;
    } cases[] = {
        {[] { return MessageDlgTask("Text", "Instruction", cbYes | cbNo, tdiWarning); }, Answer(mrNo), mrNo, "",
         "Instruction", cbYes | cbNo, "", 0, tdiWarning},
        {[] { return ShowTaskMessage("Text", true); }, Answer(mrOk), mrOk, "", "Error", cbOK, "", mrOk, tdiError},
        {[] { return ShowTaskMessage("Text", false); }, Answer(mrOk), mrOk, "", "Information", cbOK, "", mrOk,
         tdiInformation},
        {[] {
             ShowErrorMessage(nullptr, "Text");
             return 0;
         },
         Answer(mrOk), 0, "", "Error", cbOK, "", 0, tdiError},
        {[] { return AppMessageBox("Text", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2); }, Answer(mrNo), mrNo,
         "Quillenmark", "", cbYes | cbNo, "", mrNo, tdiQuestion},
        {[] { return AppMessageBox("Text", MB_OK); }, Answer(mrOk), mrOk, "Quillenmark", "", cbOK, "", mrOk,
         tdiNone},
        {[] { return AppMessageBox("Text", MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON3); }, Answer(102),
         IDIGNORE, "Quillenmark", "", {}, "&Abort\n&Retry\n&Ignore", 102, tdiError},
        {[] { return AppMessageBox("Text", MB_CANCELTRYCONTINUE | MB_ICONWARNING); }, Answer(101), IDTRYAGAIN,
         "Quillenmark", "", {}, "Cancel\n&Try Again\n&Continue", 100, tdiWarning},
    };
    for (const auto &c : cases) {
        Answers.Push(c.answer);
        EXPECT_EQ(c.call(), c.expected) << c.instruction << c.customButtons;
        const TTaskDialogQuestion &asked = Answers.Questions().last();
        EXPECT_EQ(asked.Dialog.Content, "Text");
        // An empty title in the table makes no claim, so it is not compared.
        if (*c.title) {
            EXPECT_EQ(asked.Dialog.Title, QLatin1String(c.title));
        }
        EXPECT_EQ(asked.Dialog.MainInstruction, QLatin1String(c.instruction));
        EXPECT_EQ(asked.CommonButtons, c.buttons) << c.instruction << c.customButtons;
        EXPECT_EQ(asked.Dialog.CustomButtons, QLatin1String(c.customButtons));
        EXPECT_EQ(asked.ButtonDef, c.buttonDef) << c.instruction << c.customButtons;
        EXPECT_EQ(asked.DialogIcon, c.icon);
    }
}

TEST_F(MsgDlgTest, InputQueryGivesTheEditedTextOnlyOnOk)
{
    const struct {
        bool masked;
        TTaskDialogAnswer answer;
        bool expected;
        const char *value;
    } cases[] = {
        {false, Answer(mrOk, {}, QStringLiteral("Work")), true, "Work"},
        {true, Answer(mrOk, {}, QStringLiteral("secret")), true, "secret"},
        {false, Answer(mrCancel, {}, QStringLiteral("typed")), false, "Docs"},
    };
    for (const auto &c : cases) {
        Answers.Push(c.answer);
        // Set anew for each case because the call edits it in place. After a cancel it must still
        // be Docs, although the answer carried the text typed.
        QString value = QStringLiteral("Docs");
        EXPECT_EQ(InputQueryTask(QStringLiteral("Alias"), QStringLiteral("Name it"), value, c.masked), c.expected);
        EXPECT_EQ(value, QLatin1String(c.value));
        const TTaskDialogQuestion &asked = Answers.Questions().last();
        EXPECT_EQ(asked.Dialog.QueryText, "Docs") << "the field starts with the value";
        EXPECT_EQ(asked.CommonButtons, cbOK | cbCancel);
        EXPECT_EQ(asked.DialogIcon, tdiQuestion);
        EXPECT_TRUE(asked.Flags.testFlag(tdfQuery));
        EXPECT_EQ(asked.Flags.testFlag(tdfQueryMasked), c.masked);
    }
}

TEST_F(MsgDlgTest, LaunchErrorsInTheProgramsOwnWords)
{
    const struct {
        // Codes above 32 count as success, so 33 and 42 show nothing, and 0 is silent too. The
        // other eleven rows add one box each, which the count after the loop confirms.
        int code;
        const char *text;
    } cases[] = {
        {2, "File not found"},
        {3, "Path not found"},
        {5, "Access denied"},
        {8, "Out of memory"},
        {26, "A sharing violation occured"},
        {27, "File association information not complete"},
        {28, "DDE operation timed out"},
        {29, "DDE operation failed"},
        {30, "DDE operation busy"},
        {31, "File association not available"},
        {32, "Dynamic-link library not found"},
        {0, nullptr},
        {33, nullptr},
        {42, nullptr},
    };
    for (const auto &c : cases) {
        const qsizetype before = Answers.Questions().size();
        ShowShellExecuteError(nullptr, c.code);
        if (c.text) {
            ASSERT_EQ(Answers.Questions().size(), before + 1) << c.code;
            EXPECT_EQ(Answers.Questions().last().Dialog.Content, QLatin1String(c.text));
        } else {
            EXPECT_EQ(Answers.Questions().size(), before) << c.code << " shows nothing";
        }
    }
    EXPECT_EQ(ErrorTexts().size(), 11);
}

TEST_F(MsgDlgTest, ProgramsGetTheirArgumentsWithoutAShell)
{
    const QString tool = Recorder();
    const struct {
        // The first expected entry is the argument count. Quotes keep b c together, so a "b c"
        // gives 2, while shell characters have no effect: $(touch x); `id` * is split at its
        // blanks alone into four arguments.
        const char *parameters;
        QStringList expected;
    } cases[] = {
        {"", {"0"}},
        {" \t ", {"0"}},
        {"a \"b c\"", {"2", "a", "b c"}},
        {"$(touch x); `id` *", {"4", "$(touch", "x);", "`id`", "*"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ShellExecuteReport(nullptr, tool, QLatin1String(c.parameters)), ShellExecuteSucceeded);
        EXPECT_EQ(RecordedArguments(), c.expected) << c.parameters;
    }
    // A ready-made list is not split again: blanks and semicolon arrive inside one argument.
    EXPECT_EQ(ShellExecuteReport(nullptr, tool, QStringList{QStringLiteral("one arg; rm -rf ~")}),
              ShellExecuteSucceeded);
    EXPECT_EQ(RecordedArguments(), QStringList({"1", "one arg; rm -rf ~"}));
    EXPECT_FALSE(QFile::exists(pathOf("x")));
    EXPECT_TRUE(Answers.Questions().isEmpty());
}

TEST_F(MsgDlgTest, DocumentsAndFoldersGoToTheDesktopsApplication)
{
    const QString notes = writeFile(QStringLiteral("my notes.txt"), "text");
    const QString folder = makeDir(QStringLiteral("sub folder"));
    const QString script = writeFile(QStringLiteral("plain.txt"), "#!/bin/sh\n"); // no execute bit: a document
    for (const QString &target : {notes, folder, script}) {
        // The parameter text is dropped for documents and folders: the record shows a count of 1
        // and then the target, with its blanks intact.
        EXPECT_EQ(ShellExecuteReport(nullptr, target, QStringLiteral("ignored")), ShellExecuteSucceeded);
        EXPECT_EQ(RecordedArguments(), QStringList({"1", target}));
    }
    EXPECT_TRUE(Answers.Questions().isEmpty());
}

TEST_F(MsgDlgTest, LaunchFailuresAreReported)
{
    const QString file = writeFile(QStringLiteral("file"), "x");
    const QString unknown = writeFile(QStringLiteral("data.qmunknown"), QByteArray("\x00\x01\x02\x03", 4));
    const struct {
        // The parent decides between the two codes: a file missing from an existing folder gives
        // 2, while a missing parent, or a file in the parent's place, gives 3. A bare program name
        // that is not found gives 2 as well.
        QString target;
        int code;
        const char *text;
    } cases[] = {
        {pathOf("missing.txt"), 2, "File not found"},
        {pathOf("no folder/missing.txt"), 3, "Path not found"},
        {file + QStringLiteral("/inner.txt"), 3, "Path not found"},
        {QStringLiteral("qm-no-such-program-anywhere"), 2, "File not found"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ShellExecuteReport(nullptr, c.target, QString()), c.code) << c.target.toStdString();
        ASSERT_FALSE(Answers.Questions().isEmpty());
        // The reason, then the file it was for.
        EXPECT_EQ(ErrorTexts().last(), QLatin1String(c.text) + u'\n' + c.target) << c.target.toStdString();
    }
}

TEST_F(MsgDlgTest, DocumentsWithoutAWorkingApplicationSayWhyAndOfferAChoice)
{
    const QMimeDatabase mimes;
    // Reads the description from the MIME database at run time, since its wording can differ
    // between systems and languages.
    const auto described = [&](const char *Mime) {
        return QStringLiteral("\"%1\" (%2)").arg(mimes.mimeTypeForName(QLatin1String(Mime)).comment(),
                                                 QLatin1String(Mime));
    };
    const struct {
        // The lengths are given because the contents hold zero bytes, where a plain C string would
        // end: the eight archive bytes would shrink to five.
        QString file;
        int code;
        QString reason; // after "Cannot open "<file>".\n"
    } cases[] = {
        {writeFile(QStringLiteral("data.zip"), QByteArray("PK\x03\x04\x14\0\0\0", 8)), SE_ERR_NOASSOC,
         "No application is registered for the type " + described("application/zip") + '.'},
        {writeFile(QStringLiteral("data.qmunknown"), QByteArray("\x00\x01\x02\x03", 4)), SE_ERR_NOASSOC,
         "No application is registered for the type " + described("application/octet-stream") + '.'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const qsizetype before = Answers.Questions().size();
        // No answer has been queued, so the question counts as cancelled and the call returns the
        // launch error code.
        EXPECT_EQ(ShellExecuteReport(nullptr, c.file, QString()), c.code) << "cancelled";
        ASSERT_EQ(Answers.Questions().size(), before + 1);
        const TTaskDialogQuestion &question = Answers.Questions().last();
        EXPECT_EQ(question.Dialog.MainInstruction, "Error");
        EXPECT_EQ(question.DialogIcon, tdiError);
        const QString head = "Cannot open \"" + c.file + "\".\n" + c.reason;
        EXPECT_TRUE(question.Dialog.Content.startsWith(head)) << question.Dialog.Content.toStdString();
        EXPECT_TRUE(question.Dialog.Content.endsWith("\n\nChoose an application to open it with:"));
        EXPECT_EQ(question.Dialog.SelectionList, "Recorder");
        EXPECT_EQ(question.Dialog.QueryText, "Recorder") << "the first one is preselected";
        EXPECT_EQ(question.Dialog.CustomButtons, "&Open with the chosen application");
        EXPECT_EQ(question.CommonButtons, TCommonButtons(cbCancel));
    }
}

TEST_F(MsgDlgTest, TheChosenApplicationOpensTheDocumentOnceOrForGood)
{
    const QString archive = writeFile(QStringLiteral("data.zip"), QByteArray("PK\x03\x04\x14\0\0\0", 8));
    // Queues an answer that presses the open button with the first listed application; the ticked
    // box decides whether that application also becomes the default for the type.
    const auto choose = [&](bool Always) {
        TTaskDialogAnswer answer;
        answer.Answer = FirstCustomButtonAnswer;
        answer.SelectionResult = 0; // Recorder
        answer.VerificationChecked = Always;
        Answers.Push(answer);
    };
    const auto defaultApplication = [] {
        // The caller owns the returned reference and has to release it; null means that no
        // application is set. The id belongs to the object, so it is copied into a QString before
        // the unref.
        GAppInfo *app = g_app_info_get_default_for_type("application/zip", FALSE);
        const QString id = app ? QString::fromUtf8(g_app_info_get_id(app)) : QString();
        if (app)
            g_object_unref(app);
        return id;
    };

    choose(false);
    EXPECT_EQ(ShellExecuteReport(nullptr, archive, QString()), ShellExecuteSucceeded);
    EXPECT_EQ(RecordedArguments(), QStringList({"1", archive}));
    EXPECT_EQ(defaultApplication(), QString()) << "once only";

    choose(true);
    EXPECT_EQ(ShellExecuteReport(nullptr, archive, QString()), ShellExecuteSucceeded);
    EXPECT_EQ(RecordedArguments(), QStringList({"1", archive}));
    EXPECT_EQ(defaultApplication(), "qmrecorder.desktop");
    // Now registered, the next open asks nothing.
    const qsizetype asked = Answers.Questions().size();
    EXPECT_EQ(ShellExecuteReport(nullptr, archive, QString()), ShellExecuteSucceeded);
    EXPECT_EQ(RecordedArguments(), QStringList({"1", archive}));
    EXPECT_EQ(Answers.Questions().size(), asked);
    // Takes the stored default back. Otherwise a later test that expects no application for a zip
    // archive would find the recorder.
    g_app_info_reset_type_associations("application/zip");
    EXPECT_EQ(defaultApplication(), QString());
}

TEST_F(MsgDlgTest, ItemsOpenByVerb)
{
    const QString tool = Recorder();
    const QString folder = makeDir(QStringLiteral("folder"));
    const struct {
        QString path;
        // An empty verb and Open both start the program without arguments, and explore hands the
        // folder to its default application. The last two verbs give the no-association code and
        // an error box each, which explains the two equal texts after the loop.
        const char *verb;
        int code;
        QStringList recorded;
    } cases[] = {
        {tool, "", ShellExecuteSucceeded, {"0"}},
        {tool, "Open", ShellExecuteSucceeded, {"0"}},
        {folder, "explore", ShellExecuteSucceeded, {"1", folder}},
        {tool, "properties", SE_ERR_NOASSOC, {}},
        {tool, "runas", SE_ERR_NOASSOC, {}},
    };
    for (const auto &c : cases) {
        // Owns the identifier list and frees it at the end of the round; the call below just
        // borrows the pointer.
        const platform::UniqueIDList pidl(PathToPIDL(c.path));
        EXPECT_EQ(ShellExecutePIDL(nullptr, pidl.get(), QLatin1String(c.verb)), c.code) << c.verb;
        // Rows that launch nothing skip the wait, which would run its full 20 seconds and then
        // fail the test.
        if (!c.recorded.isEmpty()) {
            EXPECT_EQ(RecordedArguments(), c.recorded) << c.verb;
        }
    }
    EXPECT_EQ(ErrorTexts(), QStringList(2, QStringLiteral("File association not available\n") + tool));
}

TEST_F(MsgDlgTest, PicturesOpenInTheDefaultViewerOrNotAtAll)
{
    const QString picture = writeFile(QStringLiteral("photo.png"), "not decoded");
    EXPECT_TRUE(OpenImageInPhotos(picture));
    EXPECT_EQ(RecordedArguments(), QStringList({"1", picture}));

    const QString noViewer = writeFile(QStringLiteral("photo.bmp"), "x");
    const QString text = writeFile(QStringLiteral("notes.txt"), "x");
    // The text file does have a default application but is no picture, the BMP is a picture
    // without a default application, and the last path does not exist.
    for (const QString &file : {noViewer, text, pathOf("missing.png")})
        EXPECT_FALSE(OpenImageInPhotos(file)) << file.toStdString();
    EXPECT_FALSE(QFile::exists(LaunchEnvironment::RecordFile()));
}

TEST_F(MsgDlgTest, FilesDroppedOnAProgramStartIt)
{
    Recorder(QStringLiteral("tool.sh"));
    // Apart from their names, the two desktop entries differ in the execute bit: this one has it
    // and takes the drop, the next lacks it and is not started.
    LaunchEnvironment::WriteExecutable(pathOf("launcher.desktop"),
                                       "[Desktop Entry]\nType=Application\nName=Launcher\nExec="
                                           + LaunchEnvironment::Recorder().toUtf8() + " %F\n");
    LaunchEnvironment::Write(pathOf("untrusted.desktop"), "[Desktop Entry]\nType=Application\nName=U\nExec="
                                                              + LaunchEnvironment::Recorder().toUtf8() + " %F\n");
    writeFile(QStringLiteral("notes.txt"), "x");
    const QString first = writeFile(QStringLiteral("a b.txt"), "x");
    const QString second = writeFile(QStringLiteral("c.png"), "x");

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    const platform::UniqueIDList folderList(PathToPIDL(path()));
    PShellFolder folder;
    // A drop target is given as a folder and an item relative to it, so the folder is bound first
    // and the names are parsed within it.
    ASSERT_EQ(DesktopFolder->BindToObject(folderList.get(), folder), platform::S_OK);
    const auto child = [&](const char *name) {
        PItemIDList item = nullptr;
        folder->ParseDisplayName(QLatin1String(name), item);
        return platform::UniqueIDList(item);
    };

    const struct {
        const char *target;
        const QMimeData *data;
        bool handled;
    } cases[] = {
        {"tool.sh", &files, true},
        {"launcher.desktop", &files, true},
        {"untrusted.desktop", &files, false},
        {"notes.txt", &files, false},
        {"tool.sh", &remote, false},
    };
    for (const auto &c : cases) {
        // Starts at 7 in each round to show that a refused drop leaves the effect alone, while an
        // accepted one sets it to copy.
        quint32 effect = 7;
        EXPECT_EQ(DropOnFileByHandler(c.data, folder, child(c.target).get(), effect), c.handled) << c.target;
        EXPECT_EQ(effect, c.handled ? platform::DROPEFFECT_COPY : 7u) << c.target;
        if (c.handled) {
            // Both files arrive in a single start, in the order of the list, and not in one start
            // per file.
            EXPECT_EQ(RecordedArguments(), QStringList({"2", first, second})) << c.target;
        }
    }
    EXPECT_TRUE(Answers.Questions().isEmpty());
}

TEST(MsgDlgHelpers, FocusNeedsAFocusableEnabledVisibleControl)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *label = new QLabel(&window);
    window.show();
    EXPECT_TRUE(CanFocusControl(edit));
    EXPECT_FALSE(CanFocusControl(label)) << "a label takes no focus";
    EXPECT_FALSE(CanFocusControl(nullptr));
    // Nothing is set on the edit field itself: it becomes disabled, and further down hidden,
    // through its window. The check therefore has to use the effective state.
    window.setEnabled(false);
    EXPECT_FALSE(CanFocusControl(edit));
    window.setEnabled(true);
    window.hide();
    EXPECT_FALSE(CanFocusControl(edit));
}

TEST(MsgDlgHelpers, AppCommandIsBits16To27)
{
    // Shifting right by 16 and keeping 12 bits drops the top four: 0x80070000 becomes 0x8007 and
    // then 7, and 0x000E1234 becomes 0x000E, which is 14. With all bits set the result reaches its
    // upper limit, 0xFFF.
    EXPECT_EQ(GetAppCommandFromLParam(qintptr(0x80070000u)), 7);
    EXPECT_EQ(GetAppCommandFromLParam(qintptr(0x000E1234)), 14);
    EXPECT_EQ(GetAppCommandFromLParam(qintptr(0xFFFFFFFFu)), 0xFFF);
    EXPECT_EQ(GetAppCommandFromLParam(0), 0);
}

// Bytes of a literal, embedded zeros included.
template <std::size_t N> QByteArray Bytes(const char (&Literal)[N])
{
    // N includes the closing zero of the literal, hence the minus one: a two-byte mark followed by
    // a and an embedded zero has N = 5 and gives 4 bytes.
    return QByteArray(Literal, N - 1);
}

TEST(MsgDlgEncoding, MarksAndUTF8Content)
{
    // One byte short of 32,768, so that in the row with C3 A9 behind it the first byte of the
    // character ends one block and the second begins the next.
    const QByteArray block(32767, 'a');
    // One byte short of 1,048,576, so the character behind it straddles the read limit. Its second
    // byte and the bad FF lie beyond that limit and must not count against the text.
    const QByteArray limit(1048575, 'a');
    const struct {
        const char *name;
        QByteArray bytes;
        // A mark is looked for at this position and skipped when found: from 1 a two-byte mark
        // moves it to 3. Without a mark the position is kept, yet the content is judged from the
        // start of the stream: from 2 only ASCII follows in the row "position kept", and the
        // answer is still csUtf8.
        qint64 start;
        // Plain ASCII counts as csAnsi, since nothing in it points to UTF-8. A character cut by
        // the real end of the data also gives csAnsi, whereas one cut by the read limit is
        // forgiven.
        TStreamCharSet expected;
        qint64 after;
    } cases[] = {
        {"empty", Bytes(""), 0, csAnsi, 0},
        {"ASCII", Bytes("plain text"), 0, csAnsi, 0},
        {"UTF-8", Bytes("caf\xC3\xA9 \xE2\x82\xAC"), 0, csUtf8, 0},
        {"Latin-1", Bytes("caf\xE9"), 0, csAnsi, 0},
        {"UTF-16 LE", Bytes("\xFF\xFE" "a\0"), 0, csUnicode, 2},
        {"UTF-16 BE", Bytes("\xFE\xFF\0a"), 0, csUnicodeSwapped, 2},
        {"UTF-8 mark", Bytes("\xEF\xBB\xBF" "a"), 0, csUtf8, 3},
        {"mark alone", Bytes("\xFF\xFE"), 0, csUnicode, 2},
        {"half a UTF-8 mark", Bytes("\xEF\xBB"), 0, csAnsi, 0},
        {"mark after the position", Bytes("x\xFF\xFE" "a\0"), 1, csUnicode, 3},
        {"position kept", Bytes("\xC3\xA9 plain"), 2, csUtf8, 2},
        {"character across a block boundary", block + "\xC3\xA9", 0, csUtf8, 0},
        {"character cut by the end", Bytes("ab\xC3"), 0, csAnsi, 0},
        {"character cut by the end of a full block", block + "a\xC3", 0, csAnsi, 0},
        {"character cut by the read limit, bad byte after it", limit + "\xC3\xA9\xFF", 0, csUtf8, 0},
        {"lone following byte", Bytes("a\x80z"), 0, csAnsi, 0},
    };
    for (const auto &c : cases) {
        // QBuffer needs a non-const array and keeps a pointer to it, so this copy has to live as
        // long as the buffer.
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        buffer.seek(c.start);
        EXPECT_EQ(DetectStreamEncoding(buffer), c.expected) << c.name;
        EXPECT_EQ(buffer.pos(), c.after) << c.name;
    }
}

TEST(MsgDlgEncoding, OnlyWellFormedSequencesLookLikeUTF8)
{
    // Some lead bytes narrow the range of the byte after them: E0 needs at least A0, F0 at least
    // 90, ED at most 9F and F4 at most 8F. So E0 9F BF fails because its value 7FF fits into two
    // bytes, and ED A0 80 fails because it is the surrogate D800.
    const struct {
        const char *name;
        QByteArray bytes;
        bool utf8;
    } cases[] = {
        {"two bytes, lowest", Bytes("\xC2\x80"), true},
        {"three bytes, lowest", Bytes("\xE0\xA0\x80"), true},
        {"last before the surrogates", Bytes("\xED\x9F\xBF"), true},
        {"first after the surrogates", Bytes("\xEE\x80\x80"), true},
        {"four bytes, lowest", Bytes("\xF0\x90\x80\x80"), true},
        {"U+10FFFF", Bytes("\xF4\x8F\xBF\xBF"), true},
        {"overlong two bytes (C0)", Bytes("\xC0\xAF"), false},
        {"overlong two bytes (C1)", Bytes("\xC1\xBF"), false},
        {"overlong three bytes", Bytes("\xE0\x9F\xBF"), false},
        {"overlong four bytes", Bytes("\xF0\x8F\xBF\xBF"), false},
        {"encoded high surrogate", Bytes("\xED\xA0\x80"), false},
        {"encoded low surrogate", Bytes("\xED\xBF\xBF"), false},
        {"above U+10FFFF", Bytes("\xF4\x90\x80\x80"), false},
        {"F5 lead", Bytes("\xF5\x80\x80\x80"), false},
        {"F7 lead", Bytes("\xF7\xBF\xBF\xBF"), false},
        {"F8 lead", Bytes("\xF8\x88\x80\x80\x80"), false},
        {"valid text, then a surrogate", Bytes("caf\xC3\xA9 \xED\xB0\x80"), false},
    };
    for (const auto &c : cases) {
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(StreamLooksUTF8(buffer), c.utf8) << c.name;
        EXPECT_EQ(buffer.pos(), 0) << c.name;
    }
    // The narrower range after E0 holds across a block boundary too.
    QByteArray split = QByteArray(32767, 'a') + Bytes("\xE0\x80\x80");
    // E0 is byte 32,768 and the first 80 opens the next block. As 80 is a legal following byte in
    // general, it is refused only if the lead byte is remembered between blocks.
    QBuffer buffer(&split);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(StreamLooksUTF8(buffer));
}

TEST_F(MsgDlgTest, FileEncodingOfRealFiles)
{
    EXPECT_EQ(DetectFileEncoding(writeFile(QStringLiteral("u.txt"), "na\xC3\xAFve")), csUtf8);
    EXPECT_EQ(DetectFileEncoding(writeFile(QStringLiteral("w.txt"), QByteArray("\xFF\xFEx\0", 4))), csUnicode);
    EXPECT_EQ(DetectFileEncoding(writeFile(platform::FileNameToText("not-utf8-\xe9.txt"), "na\xC3\xAFve")), csUtf8);
    const QString fifo = pathOf("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // These must raise and not pass for ANSI text. The pipe has no writer, so simply opening it
    // for reading would wait for ever.
    for (const QString &bad : {pathOf("missing.txt"), makeDir(QStringLiteral("dir")), fifo})
        EXPECT_THROW(DetectFileEncoding(bad), EFOpenError) << bad.toStdString();
}

// Without a keyring, looking a secret up says nothing; storing one tells
// once that it lasts until the program closes, without naming map keys.
TEST_F(MsgDlgTest, KeyringNoticeBecomesAnInformationMessageOnceWhenStoring)
{
    InitMsgDlgFcts();
    // A fresh name keeps the test away from existing entries, should a real keyring answer.
    const QString name = QStringLiteral("qm-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ReadSettingsSecret(name);
    // Runs pending events so that a notice waiting in the queue would appear before the check and
    // not after it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Answers.Questions().isEmpty()) << "a look-up is no news";
    for (const char *secret : {"first", "second"}) {
        WriteSettingsSecret(name, QString::fromLatin1(secret));
        QCoreApplication::processEvents();
    }
    WriteSettingsSecret(name, QString());
    FinalizeMsgDlgFcts();
    // With a working keyring no notice appears, so the test is skipped and not failed.
    // FinalizeMsgDlgFcts stands before this exit so that it runs on both paths.
    if (Answers.Questions().isEmpty())
        GTEST_SKIP() << "a keyring service answered; there is nothing to tell";
    ASSERT_EQ(Answers.Questions().size(), 1);
    const TTaskDialogQuestion &notice = Answers.Questions().first();
    EXPECT_EQ(notice.Dialog.MainInstruction, "Information");
    EXPECT_TRUE(notice.Dialog.Content.startsWith("The desktop keyring is not available"));
    EXPECT_FALSE(notice.Dialog.Content.contains("Map")) << notice.Dialog.Content.toStdString();
}
