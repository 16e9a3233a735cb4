#pragma once

// What the tests of the breadcrumb bar and its drop-down list share: a
// model of the folders inside an open archive, named the way the archive
// model names them ("\x", "\x\y"), and waiting for the event loop.

#include "FakeListModel.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QStringList>

#include <stdexcept>

namespace panels {

class TArchiveFoldersModel : public TFakeListModel {
public:
    // Every folder inside the archive, as "\x\y".
    explicit TArchiveFoldersModel(QStringList Folders) : FFolders(std::move(Folders)) {}

    QStringList Enumerated;
    // Every folder is said to have sub-folders, whatever a listing finds.
    bool ClaimsSubFolders = false;
    // Listing fails as a lost connection would.
    bool ListingFails = false;

    bool EnumeratePath(const QString &RootPath, bool, bool, bool, QStringList &ItemList) override
    {
        Enumerated.append(RootPath);
        if (ListingFails)
            throw std::runtime_error("connection lost");
        ItemList = ChildrenOf(RootPath);
        return true;
    }
    bool HasSubFolder(const QString &FullPath) override
    {
        return ClaimsSubFolders || !ChildrenOf(FullPath).isEmpty();
    }

private:
    QStringList ChildrenOf(const QString &Path) const
    {
        QString parent = Path;
        while (parent.endsWith(QLatin1Char('\\')))
            parent.chop(1);
        QStringList children;
        for (const QString &folder : FFolders) {
            if (folder.startsWith(parent + QLatin1Char('\\'))
                && !folder.mid(parent.size() + 1).contains(QLatin1Char('\\')))
                children.append(folder);
        }
        return children;
    }

    QStringList FFolders;
};


} // namespace panels
