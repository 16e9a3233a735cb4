#pragma once

#include "foundation/MPThreadManagerQM.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The job that lists the sub-folders of one folder of the shell namespace
// for the folder tree. It runs on the request worker: a folder on a slow or
// hung mount keeps the worker waiting, never the window.
namespace panels {

constexpr quint32 ShellTreeThreadRequestID = 9993;

// One sub-folder as the tree shows it.
struct TShellTreeChild {
    QByteArray FullPIDL; // the bytes of its absolute list
    QByteArray Identity; // what stays the same while the folder does
    QString Name;
    int ImageIndex = -1;
    bool Hidden = false;
    bool Compressed = false;
    bool HasSubFolders = false;
};

class TShellTreeChildrenRequest : public foundation::TPIDLThreadRequest {
public:
    void Assign(const foundation::TCommonThreadRequest &Source) override;
    std::unique_ptr<foundation::TCommonThreadRequest> Create() const override;
    // Lists the sub-folders in the folder's own order. Items the namespace
    // shows as folders but that are files (archives) are left out. A folder
    // that cannot be listed fails with the system's reason.
    bool HandleRequest() override;

    bool ShowHidden = false;
    QList<TShellTreeChild> Children;

private:
    bool ListChildren();
};

// The absolute list as bytes, and back (the caller frees the list).
QByteArray PIDLBytes(PCItemIDList PIDL);
// The items' identities of a list, without the find data they carry: two
// lists of the same place, made at different times, have the same one.
QByteArray PIDLIdentity(PCItemIDList PIDL);
platform::UniqueIDList PIDLFromBytes(const QByteArray &Bytes);

} // namespace panels
