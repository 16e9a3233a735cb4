/*
 * Chooses the viewer mode for a file by asking a series of sources and stopping at the first that
 * answers. DetectViewerMode sets the order: plug-ins if they have high priority, the extension
 * lists, the file's content, plug-ins of low priority, and last the configured fallback. A mode in
 * ModesDisabledForDetect is passed over in every step but the fallback. The text encoding travels
 * along in the result, and only the content test may change it.
 */
#include "viewer/NyViewerDetect.h"

#include "viewer/engine/NyxFProc.h"
#include "viewer/engine/NyxSProc.h"

namespace viewer {

// ExtText is not filled here, so with these defaults plain text is found by its content rather
// than by its extension.
TNyViewerGlobalOptions DefaultNyViewerOptions()
{
    TNyViewerGlobalOptions options;
    options.ExtRTF = "rtf";
    options.ExtImages = "bmp,ico,wmf,emf,jpg,jpeg,jpe,jfif,png,gif,rle,dib,tga,tif,tiff,psd,fax,eps,icb,win,vst,vda,"
                        "pcx,pcc,rpf,rla,sgi,rgba,rgb,bw,pdd,ppm,pgm,pbm,cel,pic,pcd,cut,pal,psp,jp2,jpc,pnm,ras,mis,"
                        "ani,cur";
    options.ExtMedia = "avi,mpg,mpeg,mpe,mpv,mp3,mp2,mp1,m1v,m2v,mpv2,mp2v,mpa,m1a,m2a,asf,lsf,lsx,ivf,wav,mid,midi,"
                       "rmi,kar,aif,aifc,aiff,au,snd,mov,qt,3gp,3gp2,3g2,3gpp,ra,rm,ram,rmvb,rpm,rt,rp,smi,smil,roq,"
                       "asx,m3u,pls,wvx,wax,wmx,wmv,wma,wmp,wm,cda,ac3,dts,vob,ifo,d2v,fli,flc,flic,mka,mkv,ts,tp,tpr,"
                       "pva,aac,mp4,ogm,ogg,divx,vp6,m4a,m4b,vqf,ape,mpc,flac,flv,dvr-ms,wtv";
    // No swf, xps or vrml: the web view here cannot show them, and an empty
    // page is worse than the text or dump that sniffing leads to.
    options.ExtInet = "htm,html,xml,xsl,mht,pdf,shtml,xhtml,shtm,stm,php,php2,php3,asp,pl,plg,htt,htx";
    options.ExtOoo = "odt,ods,odp,odg,odf,odb,odm,ott,oth,ots,otg,otp,sxw,sxc,sxg,sxi,sxd,sxm,stw,stc,std,sti";
    options.ExtMso = "doc,dot,docx,docm,xls,xlt,xlsx,xlsm,xlsb,ppt,pptx,pptm,pps,ppz,pot,wbk,wps";
    return options;
}

// Hands out the live object, not a copy: a change made through the reference is seen by every
// later call.
TNyViewerGlobalOptions &NyViewerOptions()
{
    static TNyViewerGlobalOptions options = DefaultNyViewerOptions();
    return options;
}

QByteArray EffectiveExtText(const TNyViewerGlobalOptions &AOptions)
{
    return AOptions.ExtText;
}

QByteArray EffectiveExtRTF(const TNyViewerGlobalOptions &AOptions)
{
    return AOptions.ExtRTF;
}

// Switching the group off hides its list from detection but leaves the stored text alone, so
// switching it on again brings the same entries back.
QByteArray EffectiveExtImages(const TNyViewerGlobalOptions &AOptions)
{
    return AOptions.ExtImagesUse ? AOptions.ExtImages : QByteArray();
}

QByteArray EffectiveExtMedia(const TNyViewerGlobalOptions &AOptions)
{
    return AOptions.ExtMediaUse ? AOptions.ExtMedia : QByteArray();
}

QByteArray EffectiveExtWeb(const TNyViewerGlobalOptions &AOptions)
{
    QByteArray list = AOptions.ExtInetUse ? AOptions.ExtInet : QByteArray();
    // The comma keeps the last entry of one list apart from the first of the next: with the
    // defaults the joint reads "htx,odt", not "htxodt".
    if (AOptions.ExtOooUse)
        list += ',' + AOptions.ExtOoo;
    return list;
}

namespace {

bool Allowed(const TNyViewerDetectSettings &ASettings, TNyViewerMode AMode)
{
    return !ASettings.ModesDisabledForDetect.Contains(AMode);
}

// The limit itself still passes: with 100 KB, a file of 102400 bytes is tested and one of 102401
// is not. The cast comes before the multiplication because 4194304 KB times 1024 is 2^32, which
// would wrap to 0 in 32 bits.
bool TooLargeForTextTest(const TNyFileHandle &AFile, quint32 ALimitKB)
{
    return ALimitKB != 0 && GetFileSizeByHandle(AFile) > qint64(ALimitKB) * 1024;
}

// The order settles an extension found in several lists: "htm" added to ExtText opens as text,
// since text is asked before web. If text mode is disabled, the same name falls through to web.
TNyViewerMode ModeByExtension(const QString &AFileName, const TNyViewerDetectSettings &ASettings,
                              const TNyViewerGlobalOptions &AOptions)
{
    if (Allowed(ASettings, vmodeRTF) && IsExtensionInList(AFileName, EffectiveExtRTF(AOptions)))
        return vmodeRTF;
    if (Allowed(ASettings, vmodeText) && IsExtensionInList(AFileName, EffectiveExtText(AOptions)))
        return vmodeText;
    if (Allowed(ASettings, vmodeMedia)
        && IsExtensionInList(AFileName, EffectiveExtImages(AOptions) + ',' + EffectiveExtMedia(AOptions)))
        return vmodeMedia;
    if (Allowed(ASettings, vmodeWeb) && IsExtensionInList(AFileName, EffectiveExtWeb(AOptions)))
        return vmodeWeb;
    return vmodeNone;
}

} // namespace

// AEncoding is written only when the result is vmodeText and the OEM test is on; otherwise the
// caller's value stands.
TNyViewerMode SniffViewerMode(const QString &AFileName, const TNyViewerDetectSettings &ASettings,
                              TNyEncoding &AEncoding)
{
    const TNyFileHandle file = OpenFileForRead(AFileName);
    if (!file.IsValid())
        return vmodeNone;
    // Asked before the web test, so a web page that passes IsUnicodeBOM opens in Unicode mode
    // unless that mode is disabled.
    if (Allowed(ASettings, vmodeUnicode) && IsUnicodeBOM(file))
        return vmodeUnicode;
    if (Allowed(ASettings, vmodeWeb) && IsWebText(file))
        return vmodeWeb;
    // The size limit holds back the text test alone; the two tests above run on files of any size.
    if (!Allowed(ASettings, vmodeText) || TooLargeForTextTest(file, ASettings.TextDetectLimit))
        return vmodeNone;
    bool isOEM = false;
    // The locale's code page is UTF-8 here, so a UTF-8 verdict needs no
    // encoding of its own.
    bool isUTF8 = false;
    if (!IsTextFile(file, ASettings.TextDetectSize, ASettings.TextDetectOEM, ASettings.TextDetectUTF8, isOEM, isUTF8))
        return vmodeNone;
    if (ASettings.TextDetectOEM)
        AEncoding = isOEM ? CodepageIndexOem : CodepageIndexAnsi;
    return vmodeText;
}

TNyViewerDetection DetectViewerMode(const QString &AFileName, const TNyViewerDetectSettings &ASettings,
                                    const TNyViewerGlobalOptions &AOptions, TNyEncoding AEncoding,
                                    const TNyOpenByPlugins &APlugins)
{
    TNyViewerDetection result;
    // With the OEM test on, the encoding starts as ANSI whatever the viewer used before, even when
    // the extension decides the mode.
    result.TextEncoding = ASettings.TextDetectOEM ? CodepageIndexAnsi : AEncoding;
    const bool pluginsAllowed = APlugins && Allowed(ASettings, vmodeWLX);
    // APlugins() is called last because a true answer means a plug-in already shows the file. The
    // priority flag sends control to this call or the one further down, never both, so the
    // plug-ins are asked at most once.
    if (pluginsAllowed && ASettings.PluginsHighPriority && APlugins()) {
        result.Mode = vmodeWLX;
        return result;
    }
    result.Mode = ModeByExtension(AFileName, ASettings, AOptions);
    if (result.Mode != vmodeNone)
        return result;
    if (ASettings.TextDetect) {
        result.Mode = SniffViewerMode(AFileName, ASettings, result.TextEncoding);
        if (result.Mode != vmodeNone)
            return result;
    }
    if (pluginsAllowed && !ASettings.PluginsHighPriority && APlugins()) {
        result.Mode = vmodeWLX;
        return result;
    }
    // When the user is to confirm, Mode stays vmodeNone and Undetected stays false, which tells
    // the caller that nothing was chosen.
    if (!ASettings.ModeUndetectedCfm) {
        result.Mode = ASettings.ModeUndetected;
        result.Undetected = true;
    }
    return result;
}

} // namespace viewer
