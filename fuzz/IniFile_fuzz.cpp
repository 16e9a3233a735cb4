// Settings files as another program or a damaged disk may leave them: a
// file is read, saved, read again and saved again.
#include "foundation/uIniFiles.h"
#include "support/FuzzSupport.h"

#include <QFile>

using foundation::TMemIniFile;

namespace {

// Each input makes two load-and-save rounds on the same path, and both the parsed content and the
// saved bytes of the two rounds must agree. ContentOf takes the snapshot that is compared, and
// SavedAndReadBack runs one round. Afterwards one section is erased, one value is written, and the
// file built from ToBytes must give that value back.
struct TIniContent {
    QStringList Sections;
    // Values[i] belongs to Sections[i]; as both are lists, the defaulted comparison also notices a
    // changed order.
    QList<QStringList> Values;
    friend bool operator==(const TIniContent &, const TIniContent &) = default;
};

TIniContent ContentOf(const TMemIniFile &ini)
{
    TIniContent content;
    content.Sections = ini.ReadSections();
    for (const QString &section : std::as_const(content.Sections)) {
        content.Values.append(ini.ReadSectionValues(section));
        for (const QString &key : ini.ReadSection(section)) {
            fuzz::Expect(ini.ValueExists(section, key), "every listed key exists");
            // The results are dropped: these three calls only put arbitrary text through the
            // conversions.
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
            ini.ReadDateTime(section, key, {});
        }
    }
    return content;
}

QByteArray SavedAndReadBack(const QByteArray &bytes, TIniContent &content)
{
    const QString path = fuzz::WriteInputFile(QStringLiteral("fuzz.ini"), bytes);
    TMemIniFile ini(path, TMemIniFile::omUpdate);
    // The content is taken before UpdateFile, so it shows what was parsed from the given bytes and
    // not from the saved ones.
    content = ContentOf(ini);
    ini.UpdateFile();
    QFile saved(path);
    fuzz::Expect(saved.open(QIODevice::ReadOnly), "the saved file opens");
    return saved.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    TIniContent read;
    const QByteArray saved = SavedAndReadBack(fuzz::InputBytes(data, size), read);
    TIniContent reread;
    const QByteArray savedAgain = SavedAndReadBack(saved, reread);
    fuzz::Expect(read == reread, "a saved file reads as the file it was read from");
    fuzz::Expect(saved == savedAgain, "saving an unchanged file changes nothing");

    const QString path = fuzz::PrivateFolder() + QStringLiteral("/fuzz.ini");
    TMemIniFile ini(path);
    // value(0) gives an empty string when no section was read, so EraseSection meets an empty name
    // as well.
    ini.EraseSection(read.Sections.value(0));
    ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("a = b"));
    fuzz::WriteInputFile(QStringLiteral("fuzz.ini"), ini.ToBytes());
    fuzz::Expect(TMemIniFile(path).ReadString(QStringLiteral("Fuzz"), QStringLiteral("Key"), {}) == u"a = b",
                 "a written value reads back");
    return 0;
}
