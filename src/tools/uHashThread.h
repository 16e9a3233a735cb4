#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

// The hash tool's worker: every chosen digest of a file from one read of
// it, the digests computed side by side on threads of their own.
namespace tools {

struct THashResult {
    QString HashName;  // display name, "MD5 (128)"
    QString HashValue; // upper-case hexadecimal
};
using THashResultArray = QList<THashResult>;

// One file of a computation, with what the look-up on the scanning
// service found about it.
struct THashInput {
    QString FileToHash;
    QString ErrorMsg; // why there are no values
    THashResultArray Hashes;
    int VTResponseCode = 0; // -2 queued, -1 asked but not answered, 0 unknown, 1 report present
    int VTPositives = 0;
    int VTTotal = 0;
    int VTColIcon = 0;
    QString VTPermalink;
    QString VTVerboseMsg;
    QString VTColText;
    int VTRetrieved = 0;
};

// What hashing one file gave: values in result order, or an error and no
// values.
struct THashFileOutcome {
    QString ErrorMsg;
    THashResultArray Hashes;
    bool Cancelled = false;
};

// Percent of the file done (0 to 100); called at most every 300 ms and
// once at the end.
using THashProgress = std::function<void(int)>;

// Hashes FileName with the digests at Digests (indexes of the digest table,
// in result order). A read error, or a file whose length changes while it
// is read, gives an error and no values; so does a cancel.
THashFileOutcome HashFileOnce(const QString &FileName, const QList<int> &Digests, const std::atomic<bool> &Cancel,
                              const THashProgress &Progress = {});

class THashThread : public QThread {
    Q_OBJECT
public:
    // Run identifies the computation in the signals, so that answers of an
    // abandoned worker are told apart from the current one's.
    THashThread(quint64 Run, QStringList Files, QList<int> Digests, QObject *Parent = nullptr);
    ~THashThread() override;

    void SetCancel() { FCancel = true; }
    bool Cancelled() const { return FCancel; }

Q_SIGNALS:
    void FileProgress(quint64 Run, int Index, int Percent);
    void FileHashed(quint64 Run, int Index, const tools::THashFileOutcome &Outcome);

protected:
    void run() override;

private:
    const quint64 FRun;
    const QStringList FFiles;
    const QList<int> FDigests;
    std::atomic<bool> FCancel{false};
};

} // namespace tools

Q_DECLARE_METATYPE(tools::THashFileOutcome)
