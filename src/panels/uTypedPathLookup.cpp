/*
 * Splits a typed text into an existing file and the rest after it, stats that place, hands a
 * regular file to the registered reader and only then parses the place into an item list.
 * TTypedPathLookup runs this on a worker with its own copy of the text.
 */
#include "panels/uTypedPathLookup.h"

#include "foundation/libQMPIDLFcts.h"
#include "panels/frmLVControler.h"
#include "platform/RawFile.h"

#include <cerrno>
#include <exception>

#include <sys/stat.h>

namespace panels {

namespace {

TTypedFileReader &TypedFileReader()
{
    static TTypedFileReader reader;
    return reader;
}

} // namespace

void RegisterTypedFileReader(TTypedFileReader Reader)
{
    TypedFileReader() = std::move(Reader);
}

TTypedPlace LookUpTypedPath(const QString &Text)
{
    TTypedPlace found;
    found.Text = Text;
    int position = 0;
    // The character at position - 1 belongs to neither half: with position 7, left(6) is the file
    // and mid(7) below the inner text.
    const QString place = FindExistingFilePrefix(Text, position) ? Text.left(position - 1) : Text;
    struct stat status {};
    if (!platform::StatPath(place, status)) {
        found.Error = errno;
        return found;
    }
    if (S_ISREG(status.st_mode) && TypedFileReader())
        TypedFileReader()(place);
    if (place != Text)
        found.Inner = Text.mid(position);
    else
        found.IsFolder = S_ISDIR(status.st_mode);
    try {
        found.Place.reset(foundation::PathToPIDL(place));
    } catch (const std::exception &) {
        // A failed parse leaves Place empty while Error stays 0.
        found.Place.reset();
    }
    return found;
}

TTypedPathLookup::TTypedPathLookup(const QString &Text, TDone Done)
    : TWorkerResult([Text] { return LookUpTypedPath(Text); }, std::move(Done))
{
}

} // namespace panels
