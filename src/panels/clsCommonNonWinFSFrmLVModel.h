#pragma once

#include "panels/clsCommonFrmLVModel.h"

#include <functional>

// The base of the models of archive folders and FTP servers: a path inside
// the source, a signal that the source has gone, and extraction to a folder.
namespace panels {

class TCommonNonWinFSFrmLVModel : public TCommonFrmLVModel {
public:
    // The path inside the archive or on the server.
    QString InternalPath() const { return FInternalPath; }
    // Raised when the source has gone and the panel must leave it.
    TNotifyEvent INeedToQuit;

    virtual void CloseNonWinFSHandler() = 0;
    // Run on the window's thread once an extraction has ended (Ok: all of
    // it was extracted), even when the model has gone by then: it captures
    // what it needs by value.
    using TExtractionDone = std::function<void(bool Ok)>;
    // An extraction runs on a worker and these return at once: true when
    // it started, and then Done (when given) runs once it ends; false when
    // nothing started, and Done never runs.
    // The selection, or only the focused file, to a folder.
    virtual bool ExtractFilesSelected(const QString &DestinationPath, bool bSilent, bool BackGround,
                                      bool PerformFinalAction, bool FocusedFileOnly, TExtractionDone Done) = 0;
    virtual bool ExtractFSItem(PFSItem FSItem, const QString &DestinationPath, bool bSilent, bool BackGround,
                               bool PerformFinalAction, TExtractionDone Done) = 0;
    // The items named by their paths inside the source.
    virtual bool ExtractItems(const QStringList &arrFullPaths, const QString &DestinationPath, bool bSilent,
                              bool BackGround, bool PerformFinalAction, TExtractionDone Done) = 0;

protected:
    QString FInternalPath;
};

} // namespace panels
