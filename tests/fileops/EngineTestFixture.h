#pragma once

// What the tests of the copy engine share: small file helpers, a fixture
// that answers the engine's questions from a list and records them, a
// second file system, and a run of one test in a mount namespace of its
// own where it may mount small file systems.

#include "fileops/trdFileOperations.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace enginetest {

inline QByteArray ContentOf(const QString &File)
{
    QFile file(File);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline struct stat LStatOf(const QString &Path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(Path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

inline bool Exists(const QString &Path)
{
    return LStatOf(Path).st_ino != 0;
}

inline QStringList EntriesOf(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

inline QByteArray Pattern(qint64 Size)
{
    QByteArray data(Size, '\0');
    for (qint64 i = 0; i < Size; ++i)
        data[i] = char((i * 131 + i / 4099) & 0xff);
    return data;
}

// A folder on another file system than the test's temporary folder.
inline std::unique_ptr<QTemporaryDir> OtherFileSystemDir(const QString &Here)
{
    auto dir = std::make_unique<QTemporaryDir>("/dev/shm/qm-fileops-XXXXXX");
    if (!dir->isValid() || LStatOf(dir->path()).st_dev == LStatOf(Here).st_dev)
        return nullptr;
    return dir;
}

enum class TMountRun {
    // This is the run in the namespace: the test goes on.
    Inside,
    // The run in the namespace was made and checked: the test is done.
    Done,
    // No namespace or no mount is allowed here.
    NotAllowed,
};

// The current test again, in a mount namespace of its own whose mounts
// nobody else sees ("unshare -m" as root, "-rm" as a user).
inline TMountRun RunInOwnMountNamespace()
{
    const char *const inner = "QM_TEST_IN_OWN_MOUNTS";
    if (qEnvironmentVariableIsSet(inner))
        return TMountRun::Inside;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(inner, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare", {::getuid() == 0 ? "-m" : "-rm", "--propagation", "private",
                            QFileInfo("/proc/self/exe").symLinkTarget(),
                            QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    if (!child.waitForFinished(60000))
        ADD_FAILURE() << "the run in its own mount namespace did not end";
    const QByteArray output = child.readAll();
    if (output.contains("QM_NO_MOUNT") || child.exitStatus() != QProcess::NormalExit ||
        (child.exitCode() != 0 && output.isEmpty()))
        return TMountRun::NotAllowed;
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return TMountRun::Done;
}

// Inside the namespace: a small tmpfs on Folder, unmounted when this goes
// (before the temporary folder goes, or its mount point would stay).
class TSmallFileSystem {
public:
    TSmallFileSystem(const QString &Folder, const char *Options)
        : FTarget(QFile::encodeName(Folder))
    {
        FMounted = ::mount("qmtest", FTarget.constData(), "tmpfs", 0, Options) == 0;
        if (!FMounted)
            std::puts("QM_NO_MOUNT");
    }
    ~TSmallFileSystem()
    {
        if (FMounted)
            ::umount(FTarget.constData());
    }
    TSmallFileSystem(const TSmallFileSystem &) = delete;
    TSmallFileSystem &operator=(const TSmallFileSystem &) = delete;
    bool Mounted() const { return FMounted; }

private:
    QByteArray FTarget;
    bool FMounted = false;
};

// Questions answered from a list; each question's text is recorded.
class TrdFileOperationsTest : public TempDirTest {
protected:
    void SetUp() override
    {
        Control->SetQuestionHandler([this](const fileops::TConfirmQuestion &Question) {
            Asked << Question.Text;
            Questions << Question;
            if (Answers.isEmpty()) {
                ADD_FAILURE() << "unexpected question: " << Question.Text.toStdString();
                return fileops::TConfirmAnswer(fileops::dmmrCancel);
            }
            const fileops::TDlgMessModalResult answer = Answers.takeFirst();
            return fileops::TConfirmAnswer(answer, answer == fileops::dmmrRename ? RenameTo.takeFirst() : QString());
        });
    }

    std::unique_ptr<fileops::TtrdFileOperations> Operation(fileops::TOperationKind Kind, const QStringList &Sources,
                                                           const QString &Destination = QString())
    {
        auto operation = std::make_unique<fileops::TtrdFileOperations>(Control);
        operation->OperationKind = Kind;
        operation->ListPaths = Sources;
        operation->DestPath = Destination;
        return operation;
    }

    // A fresh control for the next operation, answering as before.
    void Renew()
    {
        Control = fileops::TFileOpControl::Create();
        SetUp();
    }

    fileops::PFileOpControl Control = fileops::TFileOpControl::Create();
    QList<fileops::TDlgMessModalResult> Answers;
    QStringList RenameTo;
    QStringList Asked;
    QList<fileops::TConfirmQuestion> Questions;
};

} // namespace enginetest
