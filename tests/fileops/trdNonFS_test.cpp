/*
 * Runs the archive worker threads from start to end and checks what they leave behind: files on
 * disk, the completion object, the end alert and the questions put to the user. The usual path is
 * to create a worker on the heap, fill its fields, take its completion object, hook its end
 * callback and only then start it, because the worker frees itself when done. Results are
 * therefore read from objects that outlive it, such as the shared log, the completion and the
 * scripted answers. The first tests use a scripted handler that needs no real archive, while the
 * later ones extract archives made by the 7z and zip tools. The password hook and the GUI
 * registration are shared by the whole process, so a fixture that changes them has to put them
 * back.
 */
#include "fileops/trdNonFS.h"

#include "ArchiveFixtures.h"
#include "ExtractionWorker.h"
#include "FakeNonWinFS.h"
#include "NonFSScreen.h"
#include "fileops/frmGetPassWord.h"
#include "support/TempDir.h"
#include "support/EventWait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <stdexcept>

using namespace fileops;

namespace {

// What the handlers of one run were asked to do; handlers run on the worker
// thread and the test reads it after the run.
struct TRunLog {
    // Held by the handlers around each change of the log. The tests read without it, which relies
    // on the worker having ended first.
    std::mutex Mutex;
    // File names without their folder. A container that fails to open is not listed, because the
    // handler throws before it gets here.
    QStringList Opened;
    // "<container> -> <destination>" of each extraction.
    QStringList Extractions;
    // Destinations exactly as the worker passed them, with the folder, unlike the names in Opened.
    QStringList Packed;
    // Counts destroyed handlers, so a test can tell that a handler was released even when its
    // operation threw.
    int Freed = 0;
};

// A handler whose container is a name: "broken" in it fails the opening,
// "fails" fails the extraction; an extraction writes one real file.
class TScriptedHandler : public TFakeArcNonWinFS {
public:
    // The log is shared rather than referenced, because the destructor still writes to it and must
    // find it alive whichever of test and handler goes last.
    explicit TScriptedHandler(std::shared_ptr<TRunLog> Log) : FLog(std::move(Log)) {}
    ~TScriptedHandler() override
    {
        const std::lock_guard lock(FLog->Mutex);
        ++FLog->Freed;
    }

    void OpenNonWinFS(const QString &Path) override
    {
        // The whole path is searched, not just the file name, so a folder with this word in its
        // name would fail the opening too.
        if (Path.contains(QLatin1String("broken")))
            throw ENonWinFSError(QStringLiteral("Cannot open %1 as archive").arg(Path));
        const std::lock_guard lock(FLog->Mutex);
        FLog->Opened.append(QFileInfo(Path).fileName());
    }
    // Ignores the list of sources and writes the same small file for any container. The entry in
    // the log comes last, so Extractions lists successes and nothing else.
    void ThreadGetFiles(TTrdNonFS &, const QStringList &, const QString &Container, const QString &Dst,
                        const QString &) override
    {
        if (Container.contains(QLatin1String("fails")))
            throw ENonWinFSError(QStringLiteral("Data error in %1").arg(QFileInfo(Container).fileName()));
        // QFile does not create missing folders, so this write succeeds only if the destination
        // folder already exists, which also shows that the worker made it.
        QFile out(QDir(Dst).filePath(QStringLiteral("content.txt")));
        if (!out.open(QIODevice::WriteOnly))
            throw ENonWinFSError(QStringLiteral("cannot write into %1").arg(Dst));
        out.write("x");
        const std::lock_guard lock(FLog->Mutex);
        FLog->Extractions.append(QFileInfo(Container).fileName() + QLatin1String(" -> ") + QFileInfo(Dst).fileName());
    }
    void ThreadPutFiles(TTrdNonFS &, const QStringList &, const QString &, const QString &Dst) override
    {
        const std::lock_guard lock(FLog->Mutex);
        FLog->Packed.append(Dst);
    }
    void ThreadDeleteItems(TTrdNonFS &, const QStringList &) override
    {
        // A plain std::runtime_error, where the other methods throw ENonWinFSError, so the worker
        // is also tried with a failure of the general type.
        throw std::runtime_error("the archive is read-only");
    }

private:
    std::shared_ptr<TRunLog> FLog;
};

// Ignores the type and the plugin path it is given, so any choice by type that a test sees was
// made by the worker. Made is a bare pointer kept in the returned function: it must outlive the
// worker and is to be read after the run.
TTrdMultiArc::THandlerFactory ScriptedFactory(const std::shared_ptr<TRunLog> &Log, int *Made = nullptr)
{
    return [Log, Made](TNonWinFSType, const QString &) -> std::unique_ptr<TBaseNonWinFS> {
        if (Made)
            ++*Made;
        return std::make_unique<TScriptedHandler>(Log);
    };
}

// The end alert a worker's end would show, whatever the alert settings.
// With FailedArchives, the archives a multi-archive run names as failed.
std::shared_ptr<std::optional<TEndOfOperationAlert>> RecordEndAlert(TTrdNonFS *Worker,
                                                                    QStringList *FailedArchives = nullptr)
{
    // Shared between the callback, which goes with the worker, and the test, which reads it later.
    // It stays empty if the callback never ran, so tests check has_value first.
    auto recorded = std::make_shared<std::optional<TEndOfOperationAlert>>();
    // The window must exist here, so this helper cannot be used when no GUI side is registered.
    // Its own desktop alert is switched off, and the alert is worked out in the callback below
    // instead.
    NonFSProgressWindow(*Worker)->ShowDesktopAlert = false;
    // Has to be set before the worker starts. Next takes a copy of the present callback before the
    // assignment replaces it, so whatever was installed earlier still runs after the recording.
    Worker->FOnThreadEnds = [recorded, FailedArchives,
                             Next = Worker->FOnThreadEnds](TThreadWithDesktopAlert *Sender) {
        *recorded = EndOfOperationAlert({Sender->EndOfOperationKind(), false, Sender->LastOperOnError()});
        // The cast gives null for a single-archive worker, and the list is then left alone. The
        // copy is made here because the worker and its list are gone once the run is over.
        if (auto *multi = qobject_cast<TTrdMultiArc *>(Sender); multi && FailedArchives)
            *FailedArchives = multi->FailedArchives;
        if (Next)
            Next(Sender);
    };
    return recorded;
}

// Starts a worker that frees itself and waits until it and its window went.
void RunToTheEnd(TTrdNonFS *Worker)
{
    // Both guarded pointers are taken before the start, since the worker may be deleted at any
    // time afterwards and could no longer be asked for its window. QPointer turns null when its
    // object is destroyed.
    const QPointer<TTrdNonFS> worker(Worker);
    const QPointer<TfrmFileOpProgr> window(NonFSProgressWindow(*Worker));
    Worker->start();
    ASSERT_TRUE(WaitUntil([&] { return worker.isNull() && window.isNull(); }));
}

// Creates an empty file in a folder that must exist, and empties a file that is already there.
// Returns void because the fatal gtest assertions can only be used in such functions.
void Touch(const QString &Path)
{
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

// Each case lists what already stands in the destination. With the folders a and a[1] present,
// a.zip must get a[2]; a plain file named a blocks the name just as a folder does.
TEST(MultiArcFolder, ANameTakenByAFolderOrFileGetsTheNextNumber)
{
    struct TCase {
        QStringList Folders;
        QStringList Files;
        QString Archive;
        QString Expected;
    };
    const QList<TCase> cases = {
        {{}, {}, QStringLiteral("a.zip"), QStringLiteral("a")},
        {{QStringLiteral("a")}, {}, QStringLiteral("a.zip"), QStringLiteral("a[1]")},
        {{QStringLiteral("a"), QStringLiteral("a[1]")}, {}, QStringLiteral("a.zip"), QStringLiteral("a[2]")},
        {{}, {QStringLiteral("a")}, QStringLiteral("a.zip"), QStringLiteral("a[1]")},
        // Only the last extension goes.
        {{}, {}, QStringLiteral("data.tar.gz"), QStringLiteral("data.tar")},
    };
    for (const TCase &c : cases) {
        // A new folder for each case, so that names taken in one case do not shift the numbers of
        // the next.
        QTemporaryDir dest;
        for (const QString &folder : c.Folders)
            ASSERT_TRUE(QDir(dest.path()).mkdir(folder));
        for (const QString &file : c.Files)
            Touch(dest.filePath(file));
        // The archive lies in another folder than the destination: its path supplies the name
        // alone, and the result is a full path below the destination.
        EXPECT_EQ(TTrdMultiArc::FolderToUnArc(dest.path(), QStringLiteral("/elsewhere/") + c.Archive),
                  dest.filePath(c.Expected))
            << c.Archive.toStdString() << " beside " << c.Folders.join(u',').toStdString();
    }
}

// Two of the four entries are to be extracted. The one with an empty path and the one of type
// nwtFTP are passed over without making the run an error.
TEST(MultiArc, EachArchiveIsExtractedIntoAFolderOfItsOwn)
{
    QTemporaryDir dest;
    // Takes the name a beforehand, so a.zip has to go to a[1], while b.7z finds b free.
    ASSERT_TRUE(QDir(dest.path()).mkdir(QStringLiteral("a")));
    auto log = std::make_shared<TRunLog>();
    auto *worker = new TTrdMultiArc;
    worker->HandlerFactory = ScriptedFactory(log);
    worker->Operation = opExtract;
    worker->CreateFolderToUnArc = true;
    // A file as destination stands for its folder.
    Touch(dest.filePath(QStringLiteral("dropped-on.txt")));
    worker->adstFullPath = dest.filePath(QStringLiteral("dropped-on.txt"));
    worker->ArcsToUnPack = {{QStringLiteral("/arcs/a.zip"), QString(), panels::nwtARCQMX},
                            {QString(), QString(), panels::nwtARCQMX},
                            {QStringLiteral("/arcs/b.7z"), QStringLiteral("/opt/packer.so"), panels::nwtARCWCX},
                            {QStringLiteral("/arcs/c.zip"), QString(), panels::nwtFTP}};
    // Taken before the start, because the worker pointer must not be used once RunToTheEnd
    // returns. The completion object is still readable then.
    const PNonFSCompletion done = worker->Completion();
    const auto alert = RecordEndAlert(worker);
    RunToTheEnd(worker);

    EXPECT_TRUE(done->MultiOpAreDone);
    EXPECT_FALSE(done->LastOperOnError);
    EXPECT_EQ(log->Opened, QStringList({QStringLiteral("a.zip"), QStringLiteral("b.7z")}));
    EXPECT_EQ(log->Extractions, QStringList({QStringLiteral("a.zip -> a[1]"), QStringLiteral("b.7z -> b")}));
    EXPECT_TRUE(QFileInfo::exists(dest.filePath(QStringLiteral("a[1]/content.txt"))));
    EXPECT_TRUE(QFileInfo::exists(dest.filePath(QStringLiteral("b/content.txt"))));
    // A skipped entry must not leave an empty folder behind either.
    EXPECT_FALSE(QFileInfo::exists(dest.filePath(QStringLiteral("c"))));
    // One handler for each extracted archive. A handler created for a skipped entry would raise
    // this count when freed.
    EXPECT_EQ(log->Freed, 2);
    ASSERT_TRUE(alert->has_value());
    EXPECT_FALSE((*alert)->IsError);
}

// The first archive fails on opening, the second during extraction and the third succeeds, so the
// run must go on past both kinds of failure and still report them at the end.
TEST(MultiArc, AFailedArchiveMakesTheRunEndInError)
{
    QTemporaryDir dest;
    auto log = std::make_shared<TRunLog>();
    TScriptedConfirmAnswers answers;
    // One answer is enough for two failures, because only the failed extraction puts up a
    // question.
    answers.Push(dmmrOK);
    auto *worker = new TTrdMultiArc;
    worker->HandlerFactory = ScriptedFactory(log);
    worker->Operation = opExtract;
    worker->CreateFolderToUnArc = true;
    worker->adstFullPath = dest.path();
    // The good archive comes last: its fresh start must not hide the
    // failures before it.
    worker->ArcsToUnPack = {{QStringLiteral("/arcs/broken.zip"), QString(), panels::nwtARCQMX},
                            {QStringLiteral("/arcs/fails.zip"), QString(), panels::nwtARCQMX},
                            {QStringLiteral("/arcs/good.zip"), QString(), panels::nwtARCQMX}};
    const PNonFSCompletion done = worker->Completion();
    // Filled by the end callback through a pointer, so it has to stay alive until the worker is
    // gone.
    QStringList failed;
    const auto alert = RecordEndAlert(worker, &failed);
    RunToTheEnd(worker);

    EXPECT_TRUE(done->MultiOpAreDone);
    EXPECT_TRUE(done->LastOperOnError);
    ASSERT_TRUE(alert->has_value());
    EXPECT_TRUE((*alert)->IsError);
    EXPECT_EQ((*alert)->Text, QStringLiteral("The operation has been aborted or has encountered a problem."));
    // Each entry is the full archive path, a colon and the text of the exception, in the order of
    // ArcsToUnPack.
    EXPECT_EQ(failed, QStringList({QStringLiteral("/arcs/broken.zip: Cannot open /arcs/broken.zip as archive"),
                                   QStringLiteral("/arcs/fails.zip: Data error in fails.zip")}));
    EXPECT_EQ(log->Extractions, QStringList({QStringLiteral("good.zip -> good")}));
    // The handler that could not open its archive is freed like the other two.
    EXPECT_EQ(log->Freed, 3);
    // The extraction's own failure was shown; the unreadable archive only
    // recorded.
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Text, QStringLiteral("Data error in fails.zip"));
}

// Runs one insert for each type. The two archive types reach the handler, and the other two end in
// an error dialog.
TEST(MultiArc, OnlyThePackerAndArchiveEngineTypesCreateArchives)
{
    struct TCase {
        TNonWinFSType Type;
        bool Packs;
    };
    for (const TCase c : {TCase{panels::nwtARCQMX, true}, TCase{panels::nwtARCWCX, true},
                          TCase{panels::nwtFTP, false}, TCase{panels::nwtNone, false}}) {
        SCOPED_TRACE(int(c.Type));
        auto log = std::make_shared<TRunLog>();
        // Counts the factory calls. It must stay 0 for a refused type, which shows that the type
        // is turned down before a handler is made.
        int made = 0;
        TScriptedConfirmAnswers answers;
        // Pushed for every type, though it is used only by the refused ones. The check of
        // Questions below tells the two apart.
        answers.Push(dmmrOK);
        auto *worker = new TTrdMultiArc;
        worker->HandlerFactory = ScriptedFactory(log, &made);
        worker->Operation = opInsert;
        worker->CompressionInfos.ArcType = c.Type;
        worker->CompressionInfos.DestMask = QStringLiteral("/tmp/new.7z");
        worker->aSrcFullPath = {QStringLiteral("/tmp/item")};
        const PNonFSCompletion done = worker->Completion();
        // Called for its side effect of switching off the desktop alert; the recorded alert is not
        // needed here.
        RecordEndAlert(worker);
        RunToTheEnd(worker);

        EXPECT_TRUE(done->MultiOpAreDone);
        EXPECT_EQ(done->LastOperOnError, !c.Packs);
        EXPECT_EQ(made, c.Packs ? 1 : 0);
        EXPECT_EQ(log->Packed, c.Packs ? QStringList{QStringLiteral("/tmp/new.7z")} : QStringList{});
        if (c.Packs) {
            EXPECT_TRUE(answers.Questions().isEmpty());
        } else {
            ASSERT_EQ(answers.Questions().size(), 1);
            EXPECT_EQ(answers.Questions()[0].Text,
                      QStringLiteral("Plugin defined in Quillenmark's settings is not supported"));
            EXPECT_EQ(answers.Questions()[0].DialogType, dtError);
        }
    }
}

// Covers an ENonWinFSError, a std::runtime_error and a success. The first two must look the same
// from outside: one error dialog with the text of the exception, and an error in both the
// completion and the alert.
TEST(TrdNonFS, AFailingThreadBodyIsShownAsAnErrorAndFreesTheHandler)
{
    struct TCase {
        TThreadOperation Operation;
        QString Container;
        // Empty: the operation succeeds.
        QString Error;
    };
    QTemporaryDir dest;
    const QList<TCase> cases = {
        {opExtract, QStringLiteral("/arcs/fails.zip"), QStringLiteral("Data error in fails.zip")},
        {opDeleteItems, QStringLiteral("/arcs/a.zip"), QStringLiteral("the archive is read-only")},
        {opExtract, QStringLiteral("/arcs/a.zip"), QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Error.toStdString());
        auto log = std::make_shared<TRunLog>();
        TScriptedConfirmAnswers answers;
        answers.Push(dmmrOK);
        // Declared before the worker and alive until the run is over, since the worker keeps a
        // bare pointer to it.
        QAction atEnd;
        int ranAtEnd = 0;
        QObject::connect(&atEnd, &QAction::triggered, [&] { ++ranAtEnd; });
        auto *worker = new TTrdNonFS;
        // The test hands the handler over directly and never opens it, so the container path only
        // serves to choose the outcome.
        worker->NonWinFSObject = std::make_unique<TScriptedHandler>(log);
        worker->Operation = c.Operation;
        worker->aContainerPath = c.Container;
        worker->adstFullPath = dest.path();
        worker->ActionToPerformAtTerminate = &atEnd;
        const PNonFSCompletion done = worker->Completion();
        const auto alert = RecordEndAlert(worker);
        RunToTheEnd(worker);

        EXPECT_TRUE(done->SingleOpIsDone);
        EXPECT_EQ(done->LastOperOnError, !c.Error.isEmpty());
        EXPECT_EQ(log->Freed, 1);
        // The action runs exactly once, after a failure as well as after a success.
        EXPECT_EQ(ranAtEnd, 1);
        ASSERT_TRUE(alert->has_value());
        EXPECT_EQ((*alert)->IsError, !c.Error.isEmpty());
        if (c.Error.isEmpty()) {
            EXPECT_TRUE(answers.Questions().isEmpty());
        } else {
            ASSERT_EQ(answers.Questions().size(), 1);
            EXPECT_EQ(answers.Questions()[0].Text, c.Error);
            EXPECT_EQ(answers.Questions()[0].DialogType, dtError);
        }
    }
}

TEST(TrdNonFS, TheWindowBuildsItsControlsOnlyWhenItHasSomethingToShow)
{
    struct TCase {
        QString Container;
        // The error question shows the window, which then needs its controls.
        bool Built;
    };
    QTemporaryDir dest;
    const QList<TCase> cases = {{QStringLiteral("/arcs/a.zip"), false}, {QStringLiteral("/arcs/fails.zip"), true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Container.toStdString());
        TScriptedConfirmAnswers answers;
        answers.Push(dmmrOK);
        // Remembers the windows that exist before the worker is made. The one that is new
        // afterwards is its progress window.
        const QWidgetList before = QApplication::topLevelWidgets();
        auto *worker = new TTrdNonFS;
        worker->NonWinFSObject = std::make_unique<TScriptedHandler>(std::make_shared<TRunLog>());
        worker->Operation = opExtract;
        worker->aContainerPath = c.Container;
        worker->adstFullPath = dest.path();
        QPointer<TfrmFileOpProgr> window;
        // A new widget of another class would turn the pointer null through the cast, and the
        // assertion below would stop the test.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (!before.contains(widget))
                window = qobject_cast<TfrmFileOpProgr *>(widget);
        ASSERT_TRUE(window);
        // Creating the worker creates the window, but its progress bar is not there yet.
        EXPECT_FALSE(window->GgGenerale);
        window->ShowDesktopAlert = false;
        // Left empty if the end callback never runs. An empty optional equals neither true nor
        // false, so the comparison at the end fails in that case too.
        std::optional<bool> builtAtTheEnd;
        worker->FOnThreadEnds = [&builtAtTheEnd, window,
                                 Next = worker->FOnThreadEnds](TThreadWithDesktopAlert *Sender) {
            // Read before Next is called and while the window still exists, because it is gone by
            // the time the wait below ends.
            builtAtTheEnd = window && window->GgGenerale;
            Next(Sender);
        };
        const QPointer<TTrdNonFS> alive(worker);
        worker->start();
        ASSERT_TRUE(WaitUntil([&] { return alive.isNull() && window.isNull(); }));
        EXPECT_EQ(builtAtTheEnd, c.Built);
        EXPECT_EQ(answers.Questions().size(), c.Built ? 1 : 0);
    }
}

TEST(TrdNonFS, NothingToDoStillShowsOneItem)
{
    // Never started, so it does not free itself and can live on the stack.
    TTrdNonFS worker;
    worker.UpdateProgress();
    EXPECT_EQ(worker.NbFilesToHandle, 1);
    QLabel *label = NonFSProgressWindow(worker)->lblNbFichiersTotal;
    // The label may change some time after UpdateProgress returns, so its text is waited for,
    // while the count in the worker is checked at once.
    EXPECT_TRUE(WaitUntil([&] { return label->text() == QStringLiteral("Number of items to do: 1"); }))
        << label->text().toStdString();
}

TEST(TrdNonFS, SpeedAndTimeLeftChangeAtMostOnceASecond)
{
    TTrdNonFS worker;
    TfrmFileOpProgr *window = NonFSProgressWindow(worker);
    // 100 MiB in all, so a done volume of n MiB is n percent: 30 << 20 is 31457280 bytes, and
    // times 100 divided by 104857600 that gives 30.
    worker.VolTotalToDo = 100 << 20;
    // Reports progress and waits until the bar shows it, so the labels are read after the window
    // has taken in the update. Done is 64 bits wide because 60 MiB times 100 is 6291456000, more
    // than 32 bits can hold.
    const auto showDone = [&](qint64 Done) {
        worker.VolTotalDone = Done;
        worker.UpdateProgress();
        return WaitUntil([&] { return window->GgGenerale->value() == int(Done * 100 / worker.VolTotalToDo); });
    };
    ASSERT_TRUE(showDone(1 << 20));
    const QString speed = window->lblVitesseMoyenne->text();
    const QString remaining = window->lblTempsRestant->text();
    // Meant to follow the first update within a second: the bar moves on to 30 while both labels
    // must keep their texts.
    ASSERT_TRUE(showDone(30 << 20));
    EXPECT_EQ(window->lblVitesseMoyenne->text(), speed);
    EXPECT_EQ(window->lblTempsRestant->text(), remaining);
    // A second later the speed of the bytes since is shown.
    QTest::qWait(1100);
    ASSERT_TRUE(showDone(60 << 20));
    EXPECT_NE(window->lblVitesseMoyenne->text(), speed);
    EXPECT_NE(window->lblTempsRestant->text(), remaining);
}

// Every operation in the list must end the same way, with one question that carries the text for
// E_NOT_SUPPORTED.
TEST(TrdNonFS, AnOperationTheHandlerCannotDoEndsInError)
{
    for (const TThreadOperation operation : {opInsert, opRenameItems, opDeleteItems, opAddToExisting, opCreateDir}) {
        SCOPED_TRACE(int(operation));
        TScriptedConfirmAnswers answers;
        answers.Push(dmmrOK);
        auto *worker = new TTrdNonFS;
        // The fake itself, without the scripted overrides, so its own default methods answer these
        // operations.
        worker->NonWinFSObject = std::make_unique<TFakeArcNonWinFS>();
        worker->Operation = operation;
        worker->aSrcFullPath = {QStringLiteral("/tmp/item")};
        const PNonFSCompletion done = worker->Completion();
        RecordEndAlert(worker);
        RunToTheEnd(worker);

        EXPECT_TRUE(done->LastOperOnError);
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions()[0].Text, ArcErrorCodeToText(E_NOT_SUPPORTED));
    }
}

// The password question of a worker, asked on the GUI thread while the
// worker waits, against archives encrypted by the tools themselves.
class WorkerPasswordTest : public TempDirTest {
protected:
    // Packs the same two files with the same password in both formats. The tools run inside src,
    // so the entries carry no folder and an extracted tree can be compared with src directly. If a
    // tool fails, the fatal assertion keeps the test body from running.
    void SetUp() override
    {
        writeFile(QStringLiteral("src/secret.txt"), QByteArray("hush\n"));
        writeFile(QStringLiteral("src/more.txt"), QByteArray("more\n"));
        ASSERT_TRUE(fixtures::RunTool(pathOf("src"), QStringLiteral("7z"),
                                      {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-pSECRET"),
                                       pathOf("enc.7z"), QStringLiteral("secret.txt"), QStringLiteral("more.txt")}));
        ASSERT_TRUE(fixtures::RunTool(pathOf("src"), QStringLiteral("zip"),
                                      {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("SECRET"),
                                       pathOf("enc.zip"), QStringLiteral("secret.txt"), QStringLiteral("more.txt")}));
    }
    // The hook outlives the test and may hold pointers to this fixture or to locals of the test,
    // so it is cleared after each one.
    void TearDown() override { SetPasswordDialogAnswerHook({}); }

    // Answers every password question with Password, confirmed or not.
    void AnswerPassword(const QString &Password, bool Confirm)
    {
        // The returned value stands for the button: true accepts the typed password, false
        // declines the question. The password is typed in both cases.
        SetPasswordDialogAnswerHook([this, Password, Confirm](TformGetPassword &Dialog) {
            AskedFor.append(Dialog.ArcPathName);
            Dialog.TntEdTypePwd->setText(Password);
            return Confirm;
        });
    }

    // Archive paths in the order of the questions, so the size tells how often the user was asked.
    QStringList AskedFor;
};

TEST_F(WorkerPasswordTest, TheRightPasswordExtractsAndIsAskedOnce)
{
    for (const char *name : {"enc.7z", "enc.zip"}) {
        SCOPED_TRACE(name);
        // Both passes of the loop share one fixture, so the questions of the first archive must
        // not count for the second.
        AskedFor.clear();
        AnswerPassword(QStringLiteral("SECRET"), true);
        // No answer is pushed, because a successful extraction should not ask for any
        // confirmation.
        const TScriptedConfirmAnswers answers;
        const QString dest = pathOf(QStringLiteral("out-") + QString::fromLatin1(name));
        const auto outcome = fixtures::ExtractOnWorker(pathOf(name), dest);
        ASSERT_TRUE(outcome.Ended);
        EXPECT_FALSE(outcome.LastOperOnError);
        // One entry although the archive holds two files: the password given once serves for both.
        EXPECT_EQ(AskedFor, QStringList{pathOf(name)});
        EXPECT_TRUE(answers.Questions().isEmpty());
        // Compares the whole trees, so a missing, extra or altered file makes diff fail.
        EXPECT_TRUE(fixtures::RunTool(path(), QStringLiteral("diff"),
                                      {QStringLiteral("-r"), QStringLiteral("--no-dereference"), pathOf("src"), dest}));
    }
}

// Where the library tells that the password is wrong (zip), the message
// says so; where it only finds the data bad (7z), it says that a wrong
// password may be why. Both name the archive.
TEST_F(WorkerPasswordTest, AWrongPasswordIsAnErrorNamingTheArchive)
{
    // Pairs each archive with the message expected for it, as the two formats tell a wrong
    // password differently.
    for (const auto &[name, reason] : {std::pair{"enc.7z", QMArcErrBadDataEncrypted()},
                                       std::pair{"enc.zip", QMArcErrWrongPassword()}}) {
        SCOPED_TRACE(name);
        AnswerPassword(QStringLiteral("wrong"), true);
        TScriptedConfirmAnswers answers;
        answers.Push(dmmrOK);
        const QString dest = pathOf(QStringLiteral("out-") + QString::fromLatin1(name));
        const auto outcome = fixtures::ExtractOnWorker(pathOf(name), dest);
        ASSERT_TRUE(outcome.Ended);
        EXPECT_TRUE(outcome.LastOperOnError);
        ASSERT_EQ(answers.Questions().size(), 1);
        const QString text = answers.Questions()[0].Text;
        // Only the beginning is compared, so what follows the archive path is left open.
        EXPECT_TRUE(text.startsWith(reason + QStringLiteral("\r\nArchive: ") + pathOf(name)))
            << text.toStdString();
        // Nothing may remain in the destination, not even a partly written file.
        EXPECT_TRUE(fixtures::TreeOf(dest).isEmpty()) << fixtures::TreeOf(dest).join(u' ').toStdString();
    }
}

TEST_F(WorkerPasswordTest, DecliningTheQuestionStopsCleanly)
{
    // The right password is typed but the question is declined. A worker that ignored the refusal
    // would extract the files and be caught by the empty tree below.
    AnswerPassword(QStringLiteral("SECRET"), false);
    TScriptedConfirmAnswers answers;
    answers.Push(dmmrOK);
    const auto outcome = fixtures::ExtractOnWorker(pathOf("enc.7z"), pathOf("out"));
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(outcome.LastOperOnError);
    EXPECT_EQ(AskedFor.size(), 1);
    EXPECT_TRUE(fixtures::TreeOf(pathOf("out")).isEmpty());
}

// The worker stops waiting when the operation is cancelled while the
// question is still on screen; the late answer is dropped.
TEST_F(WorkerPasswordTest, ACancelWhileTheQuestionIsOpenDoesNotHang)
{
    // Set by the callback given to ExtractOnWorker, so that the password hook can reach the
    // worker. It turns null if the worker is freed while the hook is still running.
    QPointer<TTrdNonFS> worker;
    bool workerEndedWhileAsking = false;
    SetPasswordDialogAnswerHook([&](TformGetPassword &Dialog) {
        // The window ending with the worker may take the dialog with it.
        const QPointer<TformGetPassword> dialog(&Dialog);
        worker->TerminateThread();
        // Waits inside the hook, before the dialog gets its answer. If the worker needed that
        // answer in order to end, neither side could go on and the flag would stay false.
        workerEndedWhileAsking = WaitUntil([&] { return worker.isNull() || worker->isFinished(); });
        if (dialog)
            dialog->TntEdTypePwd->setText(QStringLiteral("SECRET"));
        // Accepts with the right password, so a late answer that was still used would show up as
        // extracted files.
        return true;
    });
    TScriptedConfirmAnswers answers;
    const auto outcome = fixtures::ExtractOnWorker(pathOf("enc.7z"), pathOf("out"),
                                                   [&](TTrdNonFS &Worker) { worker = &Worker; });
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(workerEndedWhileAsking);
    EXPECT_TRUE(outcome.LastOperOnError);
    EXPECT_TRUE(fixtures::TreeOf(pathOf("out")).isEmpty());
}

// The progress window, and with it the dialog, may go while the question
// is open: the worker ends and nothing of them is touched afterwards.
TEST_F(WorkerPasswordTest, TheWindowGoingWhileTheQuestionIsOpenEndsTheWork)
{
    SetPasswordDialogAnswerHook([](TformGetPassword &Dialog) {
        // Deleting the parent destroys the dialog as its child, so Dialog must not be used after
        // this line. The hook still returns an acceptance, which must have no effect.
        delete Dialog.parentWidget();
        return true;
    });
    TScriptedConfirmAnswers answers;
    const auto outcome = fixtures::ExtractOnWorker(pathOf("enc.7z"), pathOf("out"));
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(outcome.LastOperOnError);
    EXPECT_TRUE(fixtures::TreeOf(pathOf("out")).isEmpty());
}

// A program without a screen registers no GUI side: its workers run all
// the same, show nothing, and every question gets the answer nobody gave,
// Cancel.
class WorkerWithoutGuiSideTest : public TempDirTest {
protected:
    // Removes the GUI registration, which holds for the whole process, before any worker is made.
    // Three archives are packed: one plain, one with encrypted data and one whose names are
    // encrypted as well.
    void SetUp() override
    {
        TTrdNonFS::RegisterGuiSide(nullptr);
        RegisterNonFSScreenHooks({});
        writeFile(QStringLiteral("src/kept.txt"), QByteArray("from the archive\n"));
        ASSERT_TRUE(fixtures::RunTool(pathOf("src"), QStringLiteral("7z"),
                                      {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("plain.7z"),
                                       QStringLiteral("kept.txt")}));
        ASSERT_TRUE(fixtures::RunTool(pathOf("src"), QStringLiteral("7z"),
                                      {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-pSECRET"),
                                       pathOf("enc.7z"), QStringLiteral("kept.txt")}));
        // The -mhe=on switch encrypts the archive headers too, so even the list of files cannot be
        // read without the password. In enc.7z the names stay readable.
        ASSERT_TRUE(fixtures::RunTool(pathOf("src"), QStringLiteral("7z"),
                                      {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-pSECRET"),
                                       QStringLiteral("-mhe=on"), pathOf("names.7z"), QStringLiteral("kept.txt")}));
    }
    // Puts the GUI side back, because tests in other fixtures need a progress window.
    void TearDown() override { RegisterNonFSScreen(); }
};

// Its handler cannot ask either: an archive whose names are encrypted does
// not open, and no dialog is shown.
TEST_F(WorkerWithoutGuiSideTest, ArchiveWithEncryptedNamesDoesNotOpen)
{
    int dialogs = 0;
    // Refers to a local counter, so it has to be removed before the test returns. This fixture
    // does not do that in TearDown.
    SetPasswordDialogAnswerHook([&](TformGetPassword &) {
        ++dialogs;
        return false;
    });
    TArcSevenZipNonWinFS handler;
    // A non-fatal check, so the hook is still cleared on the next line when it fails.
    EXPECT_THROW(handler.OpenNonWinFS(pathOf("names.7z")), ENonWinFSError);
    SetPasswordDialogAnswerHook({});
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(handler.Password.isEmpty());
}

// Runs real extractions without a window. The free destination succeeds; the two cases that would
// need an answer end in an error without showing anything.
TEST_F(WorkerWithoutGuiSideTest, ExtractsAndRefusesWhatItWouldHaveToAsk)
{
    struct TCase {
        const char *Name;
        const char *Archive;
        // The destination file before the run, if any.
        const char *Before;
        bool EndsInError;
        // The destination file after the run; null: none.
        const char *After;
    };
    const TCase cases[] = {
        {"a free destination is written", "plain.7z", nullptr, false, "from the archive\n"},
        {"an existing file is not overwritten", "plain.7z", "mine\n", true, "mine\n"},
        {"no password is given", "enc.7z", nullptr, true, nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = QStringLiteral("out-") + QString::fromLatin1(c.Name);
        const QString dest = pathOf(folder);
        if (c.Before)
            writeFile(folder + QStringLiteral("/kept.txt"), QByteArray(c.Before));
        const TScriptedConfirmAnswers answers;
        auto handler = std::make_unique<TArcSevenZipNonWinFS>();
        // Opening works for enc.7z even without a password, as its names are not encrypted. The
        // password is first missed during the extraction.
        handler->OpenNonWinFS(pathOf(c.Archive));
        auto *worker = new TTrdNonFS;
        worker->NonWinFSObject = std::move(handler);
        worker->Operation = opExtract;
        worker->aContainerPath = pathOf(c.Archive);
        worker->adstFullPath = dest;
        // Turns an existing destination file into a question. With nobody to ask, the answer is
        // Cancel, so the file keeps its content and the run ends in error.
        worker->ActOnExistingDestination = aqConfirmAll;
        // There is no window here, so the helpers that reach into it cannot be used, and the test
        // starts the worker and waits for it on its own.
        EXPECT_EQ(NonFSProgressWindow(*worker), nullptr);
        const PNonFSCompletion done = worker->Completion();
        const QPointer<TTrdNonFS> alive(worker);
        worker->start();

        ASSERT_TRUE(WaitUntil([&] { return alive.isNull(); }));
        EXPECT_TRUE(done->SingleOpIsDone);
        EXPECT_EQ(done->LastOperOnError, c.EndsInError);
        EXPECT_TRUE(answers.Questions().isEmpty());
        const QStringList expected = c.After ? QStringList{QStringLiteral("kept.txt")} : QStringList{};
        EXPECT_EQ(fixtures::TreeOf(dest), expected);
        if (c.After) {
            QFile file(QDir(dest).filePath(QStringLiteral("kept.txt")));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // In the second case the tree looks the same whether or not the file was overwritten;
            // only the content shows that it was kept.
            EXPECT_EQ(file.readAll(), QByteArray(c.After));
        }
    }
}
