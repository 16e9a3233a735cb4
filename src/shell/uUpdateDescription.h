#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// The update description the maker's web site publishes: a small XML
// document whose elements keep the web-update component's tag names.
//
//   <mxWebUpdate>
//     <mxProduct>Quillenmark</mxProduct>
//     <mxVersion>0.2.0.0</mxVersion>
//     <mxDownload>https://host/quillenmark-0.2.0.0.tar.xz</mxDownload>
//     <mxClientSideName>quillenmark-0.2.0.0.tar.xz</mxClientSideName>
//     <mxSize>1234567</mxSize>
//     <mxSHA256>64 hexadecimal digits</mxSHA256>
//   </mxWebUpdate>
//
// The root's name is not checked. mxRunParameters and mxRedirection are
// read past: nothing downloaded is ever run, so no command line comes from
// the network.
namespace shell {

struct TUpdateDescription {
    QString Product;
    QString Version;
    QUrl Download;          // resolved against the description's address
    QString ClientSideName; // the file name offered, before it is made safe
    QString Author;
    QString Email;
    qint64 Size = -1;
    QByteArray SHA256; // 32 raw bytes
};

// A description larger than this is not one.
constexpr qint64 MaxUpdateDescriptionSize = 64 * 1024;

// The description read from Body (fetched from Source); nullopt with the
// reason in Error when it is no XML, lacks the version, the download
// address, the size or the SHA-256 digest, names another product, or its
// download address is not an allowed one.
std::optional<TUpdateDescription> ParseUpdateDescription(const QByteArray &Body, const QUrl &Source,
                                                         QString *Error);
// True when Candidate is a version made of numbers and dots that is higher
// than Current ("0.10" is higher than "0.9"; "1.0" equals "1.0.0.0").
bool IsNewerVersion(const QString &Candidate, const QString &Current);
// The file name a download is saved under: the last part of the offered
// name (or of the address), without characters a file name cannot hold;
// "Quillenmark-<version>" when that leaves nothing usable or a hidden name.
QString SafeDownloadFileName(const TUpdateDescription &Description);

// Whether an automatic check is due: the last check lies before Now, no
// reminder asks to wait past Now, and the frequency's period (0 a day,
// 1 a week, 2 a calendar month) has passed since the last check; never for
// frequency 3. A manual check does not ask.
bool AutoUpdateCheckDue(const QDateTime &Now, int Frequency, const QDateTime &LastChecked,
                        const QDateTime &DontAskBefore);

} // namespace shell
