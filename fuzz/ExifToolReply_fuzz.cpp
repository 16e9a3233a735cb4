// ExifTool's JSON replies, which carry whatever text a file's metadata holds.
#include "support/FuzzSupport.h"
#include "viewer/media/ExifTool.h"
#include "viewer/media/uQMMetadataMM.h"

using namespace viewer;

// Input that is no valid JSON is not sorted out first, so the checks below must hold for a reply
// without groups as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    const TExifReply reply = ParseExifToolReply(QStringLiteral("f"), input);
    for (int group = 0; group < ETGroupCount; ++group) {
        const QStringList lines = reply.GroupLines(TETGroupCategories(group));
        // A group that is present gives at least one line even when it has no tags, so empty lines
        // can only mean an absent group.
        fuzz::Expect(lines.isEmpty() == !reply.HasGroup(TETGroupCategories(group)), "a group present has its heading");
        for (const QString &line : lines)
            fuzz::Expect(!line.contains(u'\n') && !line.contains(u'\r'), "every tag stays on one line");
        // The order matters: the group is dereferenced only once it is known to be there, and
        // first() needs at least one tag.
        if (reply.HasGroup(TETGroupCategories(group)) && !reply.Groups[group]->isEmpty()) {
            const TExifTag &first = reply.Groups[group]->first();
            fuzz::Expect(reply.Record(TETGroupCategories(group), first.Name).Exists, "a listed tag can be looked up");
        }
    }
    for (const QString &line : MetadataLines(reply, MetadataGroups))
        fuzz::Expect(!line.contains(u'\n'), "a display line is one line");
    return 0;
}
