#include "viewer/media/MMProtocols.h"

namespace viewer {

bool IsMediaStreamURL(const QString &Path)
{
    static const QString AccessList = QStringLiteral(
        ";bluray;cache;concat;crypto;data;file;ftp;hls+http;hls+file;http;https;mms;mmsh;pipe;rtmp;rtmpe;rtmps;"
        "rtmpt;rtmpte;rtmpts;sftp;rtp;rtsp;sctp;srtp;tcp;tls;udp;unix;");
    const qsizetype colon = Path.indexOf(u':');
    if (colon <= 0)
        return false;
    return AccessList.contains(u';' + Path.left(colon) + u';', Qt::CaseSensitive);
}

} // namespace viewer
