/*
 * Hands the panels functions that make an archive or FTP list and one that reads a typed file.
 * Registering makes no list: each call of a maker gives a new one.
 */
#include "fileops/uLocationKinds.h"

#include "fileops/frmLVNonFSModelFTP.h"
#include "fileops/uArcPrimedType.h"
#include "fileops/uNonFSFolderList.h"
#include "fileops/uNonFSScreen.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uTypedPathLookup.h"

namespace fileops {

void RegisterLocationKinds()
{
    panels::RegisterNonFSFolderListClass([] { return std::make_unique<TNonFSArcFolderList>(); });
    panels::RegisterTypedFileReader(PrimeArchiveType);
    RegisterNonFSScreen();
    panels::RegisterNonFSFTPFolderListClass([] { return std::make_unique<TNonFSFTPFolderList>(); });
}

} // namespace fileops
