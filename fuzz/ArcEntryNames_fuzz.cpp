// Entry names as a hostile archive or server may report them, one a line
// (the first byte picks the delimiter: "/" for a server, else the
// archive's "\"): the tree is built and browsed, and no entry is ever
// mapped to a path outside the destination folder.
#include "fileops/uArcBaseNonWinFS.h"
#include "support/FuzzSupport.h"

#include <QDir>

using namespace fileops;

namespace {

// An archive handler fed from a list of names instead of a real archive: the base class builds the
// tree and maps the paths, while the overrides make extraction a no-op, report no running
// operation and keep it silent.
class TReportedNames : public TArcBaseNonWinFS {
public:
    TReportedNames(const QString &Delimiter, const QStringList &Names)
    {
        FDelimiter = Delimiter;
        for (const QString &name : Names) {
            const PFSItem item = NewArcItem();
            item->SetFullPath(name);
            // With "/" as delimiter, "a/b.txt" shows as "b.txt"; a name without one gives index
            // -1, so the whole name is kept, and a trailing delimiter leaves it empty.
            item->DisplayName = name.mid(name.lastIndexOf(Delimiter) + 1);
            item->ExtrasToSet().UnpSize = name.size();
            AddArcItem(item);
        }
        OpenNonWinFS(QStringLiteral("/fuzz/archive"));
    }
    void ThreadGetFiles(TTrdNonFS &, const QStringList &, const QString &, const QString &, const QString &) override
    {
    }
    bool IsOperationThreadRunning() const override { return false; }

protected:
    void Beep() override {}
};

void CheckMapping(TReportedNames &Handler, const QString &Entry, const QString &Dest)
{
    const QString target = Handler.ArcPathToDestPath(Entry, Dest);
    // An empty target means the entry got no path, which is an accepted outcome.
    if (target.isEmpty())
        return;
    fuzz::Expect(target.startsWith(Dest + u'/') && target.size() > Dest.size() + 1, "a target lies below the destination");
    // The prefix alone is not enough: "/dest/a/../../x" starts with "/dest/" yet resolves to "/x".
    fuzz::Expect(QDir::cleanPath(target).startsWith(Dest + u'/'), "a target stays below the destination once resolved");
    fuzz::Expect(!target.contains(QChar(0)), "a target holds no NUL");
    // Empty parts are kept by the split, so a doubled or trailing slash fails here too.
    for (const QString &segment : target.mid(Dest.size() + 1).split(u'/'))
        fuzz::Expect(!segment.isEmpty() && segment != u"." && segment != u"..", "a target has only plain segments");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    if (input.isEmpty())
        return 0;
    const QString delimiter = input[0] == '/' ? QStringLiteral("/") : QStringLiteral("\\");
    QStringList names;
    // At most 200 lines are used; blank ones stay as empty names.
    for (const QByteArray &line : input.mid(1).split('\n').mid(0, 200))
        names.append(QString::fromUtf8(line));
    TReportedNames handler(delimiter, names);

    QStringList folders;
    handler.EnumerateSubFolders(QString(), true, true, true, folders);
    for (const QString &folder : std::as_const(folders)) {
        handler.SetPath(folder);
        fuzz::Expect(handler.Path().isEmpty() || handler.Path().endsWith(delimiter), "a folder ends with the delimiter");
        for (int i = 0; i < handler.ItemCount(); ++i)
            handler.GetHintText(handler.GetPArcQMItem(i));
    }
    // Unlike the enumerated folders above, this is a raw reported name, which need not be a
    // folder.
    handler.SetPath(names.value(0));

    const QString dest = fuzz::PrivateFolder() + QStringLiteral("/dest");
    for (const QString &name : std::as_const(names))
        CheckMapping(handler, name, dest);
    TNonFSExtractionTotals totals;
    // The second name is an empty string when the input has one line.
    handler.PrepareExtraction(totals, false, nullptr, dest, names.value(1));
    for (const QString &folder : handler.FolderList())
        CheckMapping(handler, folder, dest);
    return 0;
}
