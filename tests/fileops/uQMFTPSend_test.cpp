#include "fileops/uQMFTPSend.h"

#include "FTPServerFixture.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace fileops;
using ftptest::TFTPServer;

namespace {

// Bytes no two offsets of which look alike, so a block written at the
// wrong place shows.
QByteArray Pattern(qsizetype Size)
{
    QByteArray data(Size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &byte : data)
        byte = char(generator.generate());
    return data;
}

// Transfers through a file (moved by descriptor on a plain connection) and
// through a memory buffer (through the socket's buffer), fresh and resumed.
struct TTransferCase {
    const char *Name;
    bool ThroughFile;
    bool Resume;
};

class FTPTransferTest : public TempDirTest, public testing::WithParamInterface<TTransferCase> {
protected:
    void SetUp() override
    {
        FRoot = makeDir("root");
        ASSERT_TRUE(FServer.Start(FRoot, TFTPServer::Plain));
        const panels::TFTPSettings login = FServer.Login();
        FClient.TargetHost = login.TargetHost;
        FClient.TargetPort = login.TargetPort;
        FClient.UserName = login.UserName;
        FClient.Password = login.Password;
        FClient.Timeout = login.Timeout;
        FClient.CanResume = GetParam().Resume;
        ASSERT_TRUE(FClient.Login()) << FClient.ResultString().toStdString();
    }
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The local side holding Initial: a file or a buffer, open for Mode.
    std::unique_ptr<QIODevice> localSide(const QByteArray &Initial, QIODevice::OpenMode Mode)
    {
        if (GetParam().ThroughFile) {
            auto file = std::make_unique<QFile>(writeFile("local.bin", Initial));
            EXPECT_TRUE(file->open(Mode));
            return file;
        }
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(Initial);
        EXPECT_TRUE(buffer->open(Mode));
        return buffer;
    }
    static QByteArray contentOf(QIODevice &Local)
    {
        if (auto *buffer = qobject_cast<QBuffer *>(&Local))
            return buffer->data();
        QFile file(static_cast<QFile &>(Local).fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString FRoot;
    TFTPServer FServer;
    TQMFTPSend FClient;
};

const QByteArray Whole = Pattern(3 * 1024 * 1024 + 77);
const qsizetype Prefix = 1024 * 1024 + 5;

TEST_P(FTPTransferTest, DownloadEndsByteIdenticalAndTheStreamAtItsEnd)
{
    writeFile("root/remote.bin", Whole);
    const bool resume = GetParam().Resume;
    std::unique_ptr<QIODevice> local = localSide(resume ? Whole.left(Prefix) : QByteArray(), QIODevice::ReadWrite);
    ASSERT_TRUE(FClient.RetrieveFileStream(local.get(), "remote.bin", resume)) << FClient.ResultString().toStdString();
    EXPECT_EQ(local->pos(), 0) << "a stream that is not a direct file is rewound for its reader";
    local->close();
    EXPECT_TRUE(contentOf(*local) == Whole);
    EXPECT_EQ(FServer.Count("REST"), resume ? 1 : 0);
}

TEST_P(FTPTransferTest, UploadEndsByteIdentical)
{
    const bool resume = GetParam().Resume;
    if (resume)
        writeFile("root/remote.bin", Whole.left(Prefix));
    std::unique_ptr<QIODevice> local = localSide(Whole, QIODevice::ReadOnly);
    ASSERT_TRUE(FClient.StoreFileStream(local.get(), "remote.bin", resume)) << FClient.ResultString().toStdString();
    QFile remote(FRoot + "/remote.bin");
    ASSERT_TRUE(remote.open(QIODevice::ReadOnly));
    EXPECT_TRUE(remote.readAll() == Whole);
    EXPECT_EQ(FServer.Count("REST"), resume ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, FTPTransferTest,
                         testing::Values(TTransferCase{"File", true, false}, TTransferCase{"FileResumed", true, true},
                                         TTransferCase{"Buffer", false, false},
                                         TTransferCase{"BufferResumed", false, true}),
                         [](const testing::TestParamInfo<TTransferCase> &Info) { return std::string(Info.param.Name); });

} // namespace
