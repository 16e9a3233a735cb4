// The update description a web site sends: reading it never fails
// unsafely, and what it accepts is safe to act on (an allowed download
// address, a digest of the right length, a positive size, a plain version)
// with a download name that stays inside the download folder.
#include "shell/uUpdateDescription.h"
#include "shell/uWebFetch.h"
#include "support/FuzzSupport.h"

using namespace shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    QString error;
    const std::optional<TUpdateDescription> description =
        ParseUpdateDescription(input, QUrl(QStringLiteral("https://example.org/update/info.xml")), &error);
    if (!description) {
        fuzz::Expect(!error.isEmpty(), "a refused description says why");
        return 0;
    }
    fuzz::Expect(IsAllowedFetchAddress(description->Download), "the download address may be read");
    fuzz::Expect(description->SHA256.size() == 32, "the digest is a SHA-256 digest");
    fuzz::Expect(description->Size > 0, "the size is positive");
    IsNewerVersion(description->Version, QStringLiteral(QM_VERSION));
    const QString name = SafeDownloadFileName(*description);
    fuzz::Expect(!name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'.'),
                 "the download is saved under a plain, visible name");
    return 0;
}
