// The file search's masks, filters and folder specifications, all typed by
// the user or read from saved searches. The first line is a mask, the second
// a raw file name, the rest filters and folder specifications. Masks must
// answer for a raw name as for its text, short ones as the recursive
// matchers do, a folder is absolute and normalised (or refused), and the
// target list must name each folder once.
#include "panels/FindFileW.h"
#include "platform/FileNameCodec.h"
#include "support/FuzzSupport.h"
#include "support/MaskOracles.h"

#include <QDir>

#include <algorithm>
#include <string>

using namespace panels;

using testsupport::RecursiveFilterMatch;
using testsupport::RecursiveGlobMatch;

namespace {

// Code points lowered one by one; a lone surrogate stays a character.
std::u32string Lowered(QStringView text)
{
    // One element per code point, so a character stored as a surrogate pair counts once in the
    // length limits and in the matchers.
    std::u32string result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A high surrogate is joined only with a low one right behind it, and ++i then skips that
        // second half. The length test keeps a high surrogate at the very end from reading past
        // the text.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        result += QChar::toLower(c);
    }
    return result;
}

// Tries one mask on one name as both kinds of mask. The raw bytes and their decoded text must get
// the same answer, and short pairs are also held against a recursive matcher as reference.
void CheckMask(const QString &maskText, const QByteArray &rawName)
{
    const QString name = platform::FileNameToText(rawName);
    for (const TSearchMask::TKind kind : {TSearchMask::mkListing, TSearchMask::mkFilter}) {
        const TSearchMask mask(maskText, kind);
        const bool matches = mask.Matches(QStringView(name));
        fuzz::Expect(mask.Matches(QByteArrayView(rawName)) == matches, "a raw name matches as its text");
        const std::u32string loweredName = Lowered(name);
        const std::u32string loweredMask = Lowered(maskText);
        // Recursive matching can become very slow with many wildcards, so longer pairs get the
        // raw-name check only.
        if (loweredMask.size() > 10 || loweredName.size() > 14)
            continue;
        // In a listing "*.*" takes every name, even "README", which has no dot for a plain glob to
        // find. For a filter the reference matcher's answer stands without this exception.
        const bool expected = kind == TSearchMask::mkFilter
            ? RecursiveFilterMatch(loweredName, loweredMask)
            : maskText == u"*.*" || RecursiveGlobMatch(loweredName, loweredMask);
        fuzz::Expect(matches == expected, "a short mask answers as the recursive matcher");
    }
}

// Checks what ParseFolderSpec makes of each line and adds the same line to one shared list in two
// ways. Duplicates are looked for after the loop, when all lines are in.
void CheckTargets(const QStringList &lines, const QString &masks)
{
    TTargetPaths targets;
    for (const QString &line : lines) {
        const TFolderSpec spec = ParseFolderSpec(line, false, 1, 2);
        // Three results are allowed: no folder, a name starting with "::", or an absolute path
        // ending in a slash. The "::" names are exempt from the path rules below, but not from the
        // ban on control characters.
        fuzz::Expect(spec.Folder.isEmpty() || spec.Folder.startsWith(u"::")
                         || (spec.Folder.startsWith(u'/') && spec.Folder.endsWith(u'/')),
                     "a folder is absolute and ends with a separator");
        fuzz::Expect(!spec.Folder.contains(u"/../") && !spec.Folder.contains(u"/./") || spec.Folder.startsWith(u"::"),
                     "a folder holds no dot segments");
        fuzz::Expect(spec.Folder.isEmpty() || spec.Refusal.isEmpty(), "a folder is taken or refused, not both");
        // A line with a semicolon may hold more than one bare location, so it is not held against
        // RefusedLocation as a whole.
        fuzz::Expect(spec.Refusal.isEmpty() || line.contains(u';') || !RefusedLocation(line).isEmpty(),
                     "a refused location is told");
        fuzz::Expect(std::none_of(spec.Folder.begin(), spec.Folder.end(),
                                  [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }),
                     "a folder holds no control characters");
        // cleanPath drops the last slash, so one is added back: "/a/b/" becomes "/a/b" and then
        // "/a/b/" again. The root is exempt because it stays "/" and would turn into "//".
        fuzz::Expect(spec.Folder.isEmpty() || spec.Folder.startsWith(u"::") || spec.Folder == u"/"
                         || QDir::cleanPath(spec.Folder) + u'/' == spec.Folder,
                     "a folder is normalised");
        targets.AddPath(line, true, 0, 0);
        targets.AddFolderAndMasks(line, SplitUniqueParts(masks, u';', Qt::CaseInsensitive), false, 0, 0);
    }
    for (int i = 0; i < targets.Count(); ++i) {
        const TTargetPath *target = targets.Items(i);
        fuzz::Expect(!target->fFolder.isEmpty() && !target->fFileMasks.isEmpty(), "a target has a folder and masks");
        // Find returns one target for a name, so if two targets had the same folder, one of them
        // would fail here.
        fuzz::Expect(targets.Find(target->fFolder) == target, "each folder is one target");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    const QList<QByteArray> lines = input.split('\n');
    const QString mask = QString::fromUtf8(lines.value(0));
    // value() gives an empty array past the end, so an input without a line break still runs, with
    // an empty raw name.
    const QByteArray rawName = lines.value(1);
    CheckMask(mask, rawName);

    QStringList rest;
    for (qsizetype i = 2; i < lines.size(); ++i)
        rest << platform::FileNameToText(lines[i]);
    // The answer is not checked; the filters only have to cope with arbitrary lines.
    TPathFilters(rest).Matches(QStringLiteral("/folder/"), platform::FileNameToText(rawName));
    // The first line serves again, now as a list of masks separated by semicolons.
    const QStringList parts = SplitUniqueParts(mask, u';', Qt::CaseInsensitive);
    for (const QString &part : parts)
        fuzz::Expect(part == part.trimmed() && !part.isEmpty(), "parts are trimmed and not empty");
    CheckTargets(rest, mask);
    return 0;
}
