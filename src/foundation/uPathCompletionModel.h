#pragma once

#include "platform/WorkerResult.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace foundation {

// The entries of one folder whose names start with a typed prefix, as full
// paths sorted by QString order.
struct TPathCompletionListing {
    QString Folder; // ends with a separator
    QString Prefix;
    QStringList Paths;
    bool Complete = true; // false when the cap cut the reading short
};

// Reads Folder by names alone (no icons, a stat only for entries whose kind
// the folder does not tell, and only with FoldersOnly). Hidden names are
// offered only for a prefix that starts with their dot; names that are not
// UTF-8 never. Stops once Cancelled is set.
TPathCompletionListing ListPathCompletions(const QString &Folder, const QString &Prefix, bool FoldersOnly,
                                           qsizetype Cap, const std::atomic<bool> &Cancelled);

// The completion list of a path box: the entries of the folder of the last
// typed path, read on a worker and delivered as one reset. A newer request
// supersedes an older one, whose answer is dropped. The display role is the
// entry's name, the edit role its full path.
class TPathCompletionModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr qsizetype Cap = 2000;

    TPathCompletionModel(bool FoldersOnly, QObject *Parent);
    ~TPathCompletionModel() override;

    // An absolute Path's folder is read unless what is shown already holds
    // every entry that can match it; a relative one offers nothing.
    void Request(const QString &Path);

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;

Q_SIGNALS:
    void Loaded();

private:
    bool Covers(const TPathCompletionListing &Listing, const QString &Folder, const QString &Prefix) const;
    bool Asked(const QString &Folder, const QString &Prefix) const;
    void Start(const QString &Folder, const QString &Prefix);
    void CancelReading();
    void Show(TPathCompletionListing Listing);

    bool FFoldersOnly;
    TPathCompletionListing FShown;
    QString FAskedFolder;
    QString FAskedPrefix;
    std::unique_ptr<platform::TWorkerResult<TPathCompletionListing>> FReading;
    std::shared_ptr<std::atomic<bool>> FCancelled;
};

} // namespace foundation
