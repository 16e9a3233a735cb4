// What an FTP server sends on the control connection, as a hostile one may
// send it: the input's lines are fed to the reply reader as the client
// reads them, and each line is also read as a quoted path (PWD, MKD), a
// passive port (EPSV, PASV) and a file time (MDTM).
#include "fileops/uQMFTPSend.h"
#include "support/FuzzSupport.h"

using namespace fileops;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    const QByteArray input = fuzz::InputBytes(data, size);
    TFTPReplyReader reader;
    TFTPReplyReader::TState state = TFTPReplyReader::rsMore;
    qsizetype fed = 0;
    for (const QByteArray &line : input.split('\n')) {
        if (state != TFTPReplyReader::rsMore)
            break;
        state = reader.Feed(line);
        ++fed;

        const QByteArray path = FTPQuotedPath(line);
        fuzz::Expect(path.isEmpty() || path.size() < line.size(), "a quoted path is shorter than its line");
        fuzz::Expect(path.isEmpty() || line.contains('"'), "a path comes only from between quotes");
        const quint16 extended = FTPPassivePort(QString::fromLatin1(line), true);
        fuzz::Expect(extended == 0 || line.contains("|||"), "an extended port comes only from (|||port|)");
        FTPPassivePort(QString::fromLatin1(line), false);
        const QDateTime time = FTPModificationTime(line);
        fuzz::Expect(!time.isValid() || line.startsWith("213 "), "a file time comes only from a 213 reply");
    }
    fuzz::Expect(reader.Lines().size() == fed, "every line read is part of the reply");
    if (state == TFTPReplyReader::rsComplete) {
        fuzz::Expect(reader.Code() >= 100 && reader.Code() <= 999, "a complete reply has a code");
        fuzz::Expect(FTPReplyCodeOf(reader.Lines().last()) == reader.Code(), "it ends on a line of its code");
    }
    if (state == TFTPReplyReader::rsInvalid)
        fuzz::Expect(reader.Code() == 0 || reader.Lines().size() > TFTPReplyReader::MaxReplyLines,
                     "only a reply without a code or past the limit is refused");
    return 0;
}
