#include "viewer/uDocView.h"

#include "platform/RawFile.h"

#include <QFile>

namespace viewer {

namespace {

struct TDocExtension {
    const char *Extension;
    TDocFormat Format;
};

// RAR is missing from the 7-Zip library of the distribution: a .cbr that
// is really a ZIP or 7z archive (many are) still reads.
constexpr TDocExtension DocExtensions[] = {
    {"pdf", dfPdf},          {"xps", dfMuPdf},        {"oxps", dfMuPdf},       {"epub", dfMuPdf},
    {"mobi", dfMuPdf},       {"pdb", dfMuPdf},        {"prc", dfMuPdf},        {"fb2", dfMuPdf},
    {"fbz", dfMuPdf},        {"fb2z", dfMuPdf},       {"zfb2", dfMuPdf},       {"fb2.zip", dfMuPdf},
    {"cbz", dfMuPdf},        {"cbt", dfMuPdf},        {"cb7", dfComicArchive}, {"cbr", dfComicArchive},
    {"djvu", dfDjVu},        {"djv", dfDjVu},         {"chm", dfChm},
};

// Palm databases hold many things besides books: only a PalmDoc or MOBI
// book (type and creator at offset 60) is a document.
bool IsPalmBook(const QString &FileName)
{
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(FileName);
    if (!file || !file->seek(60))
        return false;
    const QByteArray kind = file->read(8);
    return kind == "TEXtREAd" || kind == "BOOKMOBI";
}

} // namespace

TDocFormat DocFormatOf(const QString &FileName)
{
    const QString name = FileName.section(u'/', -1).toLower();
    if (name.endsWith(QLatin1String(".fb2.zip")))
        return dfMuPdf;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return dfNone;
    const QString extension = name.mid(dot + 1);
    for (const TDocExtension &entry : DocExtensions)
        if (extension == QLatin1String(entry.Extension)) {
            if ((extension == QLatin1String("pdb") || extension == QLatin1String("prc")) && !IsPalmBook(FileName))
                return dfNone;
            return entry.Format;
        }
    return dfNone;
}

QStringList DocumentExtensions()
{
    QStringList extensions;
    for (const TDocExtension &entry : DocExtensions)
        extensions << QLatin1String(entry.Extension);
    return extensions;
}

} // namespace viewer
