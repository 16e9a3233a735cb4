// The FTP address a user types or pastes, or a link hands over: whatever
// the text, an address that is taken names a host, a port, a user and a
// first folder, and shows without its password.
#include "fileops/uFTPNonWinFS.h"
#include "panels/frmLVControler.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QString text = QString::fromUtf8(fuzz::InputBytes(data, size));
    panels::TFTPSettings settings;
    if (!panels::FTPSettingsFromText(text, settings))
        return 0;
    fuzz::Expect(!settings.TargetHost.isEmpty(), "an address names a host");
    fuzz::Expect(!settings.UserName.isEmpty(), "an address has a user, anonymous at least");
    fuzz::Expect(settings.InitDir.isEmpty() || settings.InitDir.startsWith(u'/'), "the first folder is absolute");
    const QString shown = fileops::TFTPNonWinFS::ConnectionDisplayName(settings);
    fuzz::Expect(shown.startsWith(QLatin1String("ftp://")) || shown.startsWith(QLatin1String("ftps://")),
                 "the address shown keeps its scheme");
    fuzz::Expect(settings.Password.isEmpty() || !shown.contains(u':' + settings.Password + u'@'),
                 "the address shown never holds the password");
    return 0;
}
