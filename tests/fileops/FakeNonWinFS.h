#pragma once

#include "fileops/uArcBaseNonWinFS.h"

#include <QStringList>

#include <memory>

// An archive handler without a container of its own: a test reports its
// entries (in the handler's delimiter) and then opens it, as a concrete
// handler does after reading a container.
class TFakeArcNonWinFS : public fileops::TArcBaseNonWinFS {
public:
    explicit TFakeArcNonWinFS(const QString &Delimiter = QStringLiteral("\\")) { FDelimiter = Delimiter; }

    fileops::PFSItem AddEntry(const QString &FullPath, qint64 UnpSize = 0, qint64 PackSize = 0, bool IsFolder = false)
    {
        const fileops::PFSItem item = NewArcItem();
        item->SetFullPath(FullPath);
        item->DisplayName = FullPath.mid(FullPath.lastIndexOf(FDelimiter) + 1);
        item->IsFolder = IsFolder;
        item->FileData.dwFileAttributes = IsFolder ? 0x10 : 0x20;
        item->ExtrasToSet().UnpSize = UnpSize;
        item->ExtrasToSet().PackSize = PackSize;
        return AddArcItem(item);
    }
    // Forgets every entry, as a handler does before reading its container
    // again.
    void Forget() { ClearItemLists(); }

    void ThreadGetFiles(fileops::TTrdNonFS &, const QStringList &, const QString &, const QString &,
                        const QString &) override
    {
    }
    bool IsOperationThreadRunning() const override { return false; }
    bool CanYouHandleThis(const QString &FilePath) override
    {
        AskedFiles.append(FilePath);
        return Accepts;
    }

    int Beeps = 0;
    bool Accepts = false;
    QStringList AskedFiles;

protected:
    void Beep() override { ++Beeps; }
};
