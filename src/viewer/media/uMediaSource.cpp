#include "viewer/media/uMediaSource.h"

#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QFileInfo>
#include <QMediaPlayer>

namespace viewer {

namespace {

const QString DeviceName = QStringLiteral("mediaSourceFile");

} // namespace

void SetMediaSource(QMediaPlayer *Player, const QString &FileName)
{
    // The old device goes once the player has let go of it and its queued
    // reads are over.
    if (QFile *previous = Player->findChild<QFile *>(DeviceName, Qt::FindDirectChildrenOnly)) {
        Player->setSource({});
        previous->deleteLater();
    }
    if (FileName.isEmpty()) {
        Player->setSource({});
        return;
    }
    const QUrl url = platform::FileUrlOf(QFileInfo(FileName).absoluteFilePath());
    std::unique_ptr<QFile> device;
    if (platform::TextToFileName(FileName) != FileName.toUtf8())
        device = platform::OpenFileForReading(FileName);
    // A file that cannot be opened goes by its URL: the player then reports
    // it as it reports any file it cannot read.
    if (!device) {
        Player->setSource(url);
        return;
    }
    device->setObjectName(DeviceName);
    device->setParent(Player);
    Player->setSourceDevice(device.release(), url);
}

} // namespace viewer
