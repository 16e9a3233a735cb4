// Thumbnailer files found under the XDG data folders: their entry, and the
// argument vector of their Exec line, where a path with blanks, quotes and
// field codes in it must give as many arguments as a plain one.
#include "support/FuzzSupport.h"
#include "viewer/uThumbnailers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    QString error;
    const auto entry = viewer::ParseThumbnailerFile(input, &error);
    fuzz::Expect(entry.has_value() == error.isEmpty(), "an entry or a reason");
    const QString exec = entry ? entry->Exec : QString::fromUtf8(input);
    const QString out = QStringLiteral("/out/thumbnail.png");
    const auto plain = viewer::ThumbnailerArguments(exec, QStringLiteral("/in/a.fig"), out, 128);
    const auto odd = viewer::ThumbnailerArguments(exec, QStringLiteral("/in/-x \"%o\" $(y) 'z'.fig"), out, 128);
    fuzz::Expect(plain.has_value() == odd.has_value(), "the path does not decide whether the line is valid");
    if (plain) {
        fuzz::Expect(!plain->isEmpty() && !plain->first().isEmpty(), "a program comes first");
        fuzz::Expect(plain->size() == odd->size(), "a path is never split into arguments");
    }
    return 0;
}
