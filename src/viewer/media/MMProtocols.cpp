/*
 * Judges a path by its text alone, without opening anything: one function looks up the scheme
 * before the first colon in a delimited list, the other looks up the lower-cased extension in a
 * set that is built on the first call and then reused.
 */
#include "viewer/media/MMProtocols.h"

#include <QSet>
#include <QStringList>

namespace viewer {

bool IsMediaStreamURL(const QString &Path)
{
    static const QString AccessList = QStringLiteral(
        ";bluray;cache;concat;crypto;data;file;ftp;hls+http;hls+file;http;https;mms;mmsh;pipe;rtmp;rtmpe;rtmps;"
        "rtmpt;rtmpte;rtmpts;sftp;rtp;rtsp;sctp;srtp;tcp;tls;udp;unix;");
    const qsizetype colon = Path.indexOf(u':');
    if (colon <= 0)
        return false;
    // The semicolons on both sides make the search match whole entries: "http" is sought as
    // ";http;" and found, while "htt" is sought as ";htt;" and is not.
    return AccessList.contains(u';' + Path.left(colon) + u';', Qt::CaseSensitive);
}

bool IsMediaFileExtension(const QString &Extension)
{
    static const QSet<QString> extensions = [] {
        const QString list = QStringLiteral(
            "3ga 669 a52 aac ac3 adt adts aif aifc aiff amr aob ape awb caf dts flac it kar m4a m4b m4p m5p mka mlp "
            "mod mpa mp1 mp2 mp3 mpc mpga mus oga ogg oma opus qcp ra rmi s3m sid spx thd tta voc vqf w64 wav wma wv "
            "xa xm 3g2 3gp 3gp2 3gpp amv asf avi bik divx drc dv f4v flv gvi gxf iso m1v m2v m2t m2ts m4v mkv mov "
            "mp2v mp4 mp4v mpe mpeg mpeg1 mpeg2 mpeg4 mpg mpv2 mts mtv mxf mxg nsv nuv ogm ogv ogx ps rec rm rmvb "
            "rpl thp tod ts tts txd vob vro webm wm wmv wtv xesc");
        const QStringList items = list.split(u' ', Qt::SkipEmptyParts);
        return QSet<QString>(items.cbegin(), items.cend());
    }();
    return extensions.contains(Extension.toLower());
}

} // namespace viewer
