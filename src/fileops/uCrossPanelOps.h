#pragma once

#include "foundation/libFileFolderFcts.h"

#include <QString>

namespace panels {
class TFrmLVControler;
} // namespace panels

// Copies, moves, packs and unpacks the selection of one panel into the
// other when at least one of them shows something other than a folder (an
// archive): through a temporary folder of the user's private temporary
// folder, which is removed whatever happens.
namespace fileops {

// Texts; the language module replaces them at start-up.
extern QString QMOpsMngrUnarcNonFS2FS;
extern QString QMOpsMngrErrTmpArcFailed;
extern QString QMOpsMngrMoveKeepsArchive;
extern QString QMOpsMngrCopyFS2NonFS;
extern QString QMOpsMngrNoMove2NonFS;
extern QString QMOpsMngrArcFS2NonFS;
extern QString QMOpsMngrUnarcFS2NonFS;
extern QString QMOpsMngrArcNonFS2FS;
extern QString QMOpsMngrCopyNonFS2NonFS;
extern QString QMOpsMngrArcNonFS2NonFS;
extern QString QMOpsMngrUnarcNonFS2NonFS;

// Source's selection to Target's location. Two folder panels hand the
// operation to the folder model at once (in the background); otherwise
// each step runs on a worker and the next one starts on the window's
// thread once it has ended well. The answer is whether the first step was
// asked (false after a declined question or a refused operation; the folder
// model checks its items on a worker and tells a refusal itself). A
// move into an archive is confirmed as a copy and keeps the source; a move
// out of an archive deletes inside it, once the copy succeeded, the items
// it copied.
bool RunCrossPanelOperation(panels::TFrmLVControler &Source, panels::TFrmLVControler &Target,
                            foundation::TOperationBetweenFrames Operation);

} // namespace fileops
