#pragma once

// Small documents of every kind the document view reads, made by the tests
// themselves: laid out here byte by byte where no tool of the distribution
// writes the format (CHM, PalmDoc, MOBI), packed by the real archivers
// (zip, tar, 7z) and DjVu encoders (c44, cjb2, djvm) otherwise.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstring>

namespace docfixtures {

inline QByteArray Le16(quint32 Value)
{
    return QByteArray(1, char(Value & 0xFF)) + char((Value >> 8) & 0xFF);
}

inline QByteArray Le32(quint32 Value)
{
    return Le16(Value & 0xFFFF) + Le16(Value >> 16);
}

inline QByteArray Le64(quint64 Value)
{
    return Le32(quint32(Value)) + Le32(quint32(Value >> 32));
}

inline QByteArray Be16(quint32 Value)
{
    return QByteArray(1, char((Value >> 8) & 0xFF)) + char(Value & 0xFF);
}

inline QByteArray Be32(quint32 Value)
{
    return Be16(Value >> 16) + Be16(Value & 0xFFFF);
}

// The variable-length number of CHM directories: seven bits a byte, most
// significant first, every byte but the last with its high bit set.
inline QByteArray ChmEncInt(quint64 Value)
{
    QByteArray groups;
    do {
        groups.prepend(char(Value & 0x7F));
        Value >>= 7;
    } while (Value != 0);
    for (qsizetype i = 0; i + 1 < groups.size(); ++i)
        groups[i] = char(groups[i] | 0x80);
    return groups;
}

// A compiled HTML help file holding Files (names such as "/a.htm") stored
// uncompressed: the ITSF header, its two header sections, a directory of
// one listing chunk and the content.
inline QByteArray ChmFile(const QList<QPair<QByteArray, QByteArray>> &Files)
{
    constexpr quint32 ChunkSize = 0x1000;
    constexpr quint32 ItsfSize = 0x60;
    constexpr quint32 SectionSize = 0x18;
    constexpr quint32 ItspSize = 0x54;
    QByteArray entries;
    QByteArray content;
    for (const auto &[name, bytes] : Files) {
        entries += ChmEncInt(quint64(name.size())) + name + ChmEncInt(0) + ChmEncInt(quint64(content.size()))
                   + ChmEncInt(quint64(bytes.size()));
        content += bytes;
    }
    QByteArray chunk = "PMGL" + Le32(ChunkSize - 0x14 - quint32(entries.size())) + Le32(0) + Le32(0xFFFFFFFF)
                       + Le32(0xFFFFFFFF) + entries;
    chunk.append(qsizetype(ChunkSize) - chunk.size() - 2, '\0');
    chunk += Le16(quint32(Files.size()));
    const QByteArray dirGuid = QByteArray::fromHex("6A92025D2E21D0119DF900A0C922E6EC");
    const QByteArray itsp = "ITSP" + Le32(1) + Le32(ItspSize) + Le32(0x0A) + Le32(ChunkSize) + Le32(2) + Le32(1)
                            + Le32(0xFFFFFFFF) + Le32(0) + Le32(0) + Le32(0xFFFFFFFF) + Le32(1) + Le32(0x409)
                            + dirGuid + Le32(ItspSize) + Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF);
    const QByteArray directory = itsp + chunk;
    const quint64 directoryOffset = ItsfSize + SectionSize;
    const quint64 contentOffset = directoryOffset + quint64(directory.size());
    const quint64 fileSize = contentOffset + quint64(content.size());
    const QByteArray itsf = "ITSF" + Le32(3) + Le32(ItsfSize) + Le32(1) + Le32(0) + Le32(0x409)
                            + QByteArray::fromHex("10FD017CAA7BD0119E0C00A0C922E6EC")
                            + QByteArray::fromHex("11FD017CAA7BD0119E0C00A0C922E6EC") + Le64(ItsfSize)
                            + Le64(SectionSize) + Le64(directoryOffset) + Le64(quint64(directory.size()))
                            + Le64(contentOffset);
    const QByteArray section0 = Le32(0x1FE) + Le32(0) + Le64(fileSize) + Le32(0) + Le32(0);
    return itsf + section0 + directory + content;
}

// A Palm database of the given type and creator (8 bytes) and records.
inline QByteArray PalmDatabase(const QByteArray &TypeCreator, const QList<QByteArray> &Records)
{
    QByteArray header = QByteArray("fixture").leftJustified(32, '\0');
    header += QByteArray(28, '\0') + TypeCreator + QByteArray(8, '\0') + Be16(quint32(Records.size()));
    quint32 offset = 78 + 8 * quint32(Records.size()) + 2;
    QByteArray list;
    for (qsizetype i = 0; i < Records.size(); ++i) {
        list += Be32(offset) + Be32(quint32(i) & 0x00FFFFFF);
        offset += quint32(Records.at(i).size());
    }
    return header + list + QByteArray(2, '\0') + Records.join();
}

// Text records of 4096 bytes, uncompressed, after record 0 (Head + Tail).
inline QByteArray PalmBook(const QByteArray &TypeCreator, const QByteArray &Text, const QByteArray &Tail)
{
    QList<QByteArray> records;
    for (qsizetype at = 0; at < Text.size(); at += 4096)
        records << Text.mid(at, 4096);
    const QByteArray head = Be16(1) + Be16(0) + Be32(quint32(Text.size())) + Be16(quint32(records.size()))
                            + Be16(4096) + Be32(0);
    records.prepend(head + Tail);
    return PalmDatabase(TypeCreator, records);
}

inline QByteArray PalmDocBook(const QByteArray &Text)
{
    return PalmBook("TEXtREAd", Text, {});
}

// A MOBI book of HTML text in UTF-8.
inline QByteArray MobiBook(const QByteArray &Html)
{
    const QByteArray mobi = "MOBI" + Be32(232) + Be32(2) + Be32(65001) + QByteArray(232 - 16, '\0');
    return PalmBook("BOOKMOBI", Html, mobi);
}

inline bool WriteBytes(const QString &Path, const QByteArray &Bytes)
{
    QDir().mkpath(Path.section(u'/', 0, -2));
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

// Runs a packing tool in Folder; true when it ends well.
inline bool RunTool(const QString &Folder, const QString &Program, const QStringList &Arguments)
{
    QProcess process;
    process.setWorkingDirectory(Folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Program, Arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline QByteArray PngOf(const QSize &Size, const QColor &Color)
{
    QImage image(Size, QImage::Format_RGB32);
    image.fill(Color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Files (name, content) written into Folder; the names in the given order.
inline QStringList Lay(const QString &Folder, const QList<QPair<QString, QByteArray>> &Files)
{
    QStringList names;
    for (const auto &[name, bytes] : Files) {
        WriteBytes(Folder + u'/' + name, bytes);
        names << name;
    }
    return names;
}

// An EPUB of one chapter per entry of Chapters (each an XHTML body).
inline bool MakeEpub(const QString &Folder, const QString &Archive, const QStringList &Chapters)
{
    QString manifest;
    QString spine;
    QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("mimetype"), "application/epub+zip"},
        {QStringLiteral("META-INF/container.xml"),
         "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
         "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>"}};
    for (qsizetype i = 0; i < Chapters.size(); ++i) {
        const QString id = QStringLiteral("c%1").arg(i + 1);
        manifest += QStringLiteral("<item id=\"%1\" href=\"%1.xhtml\" media-type=\"application/xhtml+xml\"/>").arg(id);
        spine += QStringLiteral("<itemref idref=\"%1\"/>").arg(id);
        files.append({QStringLiteral("OEBPS/%1.xhtml").arg(id),
                      ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                       "<title>"
                       + id + "</title></head><body>" + Chapters.at(i) + "</body></html>")
                          .toUtf8()});
    }
    files.append({QStringLiteral("OEBPS/content.opf"),
                  ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
                   "version=\"2.0\" unique-identifier=\"id\"><metadata "
                   "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Fixture</dc:title><dc:identifier "
                   "id=\"id\">fixture</dc:identifier><dc:language>en</dc:language></metadata><manifest>"
                   + manifest + "</manifest><spine>" + spine + "</spine></package>")
                      .toUtf8()});
    QStringList names = Lay(Folder, files);
    // The mimetype first and stored, as the format asks.
    names.removeFirst();
    return RunTool(Folder, QStringLiteral("zip"), {QStringLiteral("-X0q"), Archive, QStringLiteral("mimetype")})
           && RunTool(Folder, QStringLiteral("zip"), QStringList{QStringLiteral("-X9q"), Archive} + names);
}

// An XPS document of Pages fixed pages, each with one red rectangle.
inline bool MakeXps(const QString &Folder, const QString &Archive, int Pages)
{
    QString contents;
    QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"fdseq\" "
         "ContentType=\"application/vnd.ms-package.xps-fixeddocumentsequence+xml\"/><Default Extension=\"fdoc\" "
         "ContentType=\"application/vnd.ms-package.xps-fixeddocument+xml\"/><Default Extension=\"fpage\" "
         "ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/></Types>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Type=\"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation\" Target=\"/FixedDocSeq.fdseq\" "
         "Id=\"R0\"/></Relationships>"},
        {QStringLiteral("FixedDocSeq.fdseq"),
         "<FixedDocumentSequence xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><DocumentReference "
         "Source=\"/Documents/1/FixedDoc.fdoc\"/></FixedDocumentSequence>"}};
    for (int page = 1; page <= Pages; ++page) {
        contents += QStringLiteral("<PageContent Source=\"/Documents/1/Pages/%1.fpage\"/>").arg(page);
        files.append({QStringLiteral("Documents/1/Pages/%1.fpage").arg(page),
                      "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"816\" Height=\"1056\" "
                      "xml:lang=\"en\"><Path Data=\"M 100,100 L 700,100 L 700,300 L 100,300 Z\" "
                      "Fill=\"#FF0000\"/></FixedPage>"});
    }
    files.append({QStringLiteral("Documents/1/FixedDoc.fdoc"),
                  ("<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">" + contents + "</FixedDocument>")
                      .toUtf8()});
    return RunTool(Folder, QStringLiteral("zip"), QStringList{QStringLiteral("-X9q"), Archive} + Lay(Folder, files));
}

// A FictionBook of one titled section (each on a page of its own) per
// entry of Sections.
inline QByteArray FictionBook(const QStringList &Sections)
{
    QString body;
    for (const QString &section : Sections)
        body += QStringLiteral("<section><title><p>%1</p></title><p>%1</p></section>").arg(section);
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><FictionBook "
            "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info><book-title>Fixture</"
            "book-title></title-info></description><body>"
            + body + "</body></FictionBook>")
        .toUtf8();
}

// A DjVu document with a colour page (c44) and a bilevel page (cjb2),
// each 200 by 300 pixels at 100 dots per inch, bundled by djvm.
inline bool MakeDjVu(const QString &Folder, const QString &Document)
{
    QByteArray colour = "P6 200 300 255\n";
    for (int i = 0; i < 200 * 300; ++i)
        colour += QByteArray::fromHex("C81E1E");
    QByteArray bilevel = "P4 200 300\n";
    bilevel += QByteArray(25 * 300, char(0xF0));
    return WriteBytes(Folder + QStringLiteral("/colour.ppm"), colour)
           && WriteBytes(Folder + QStringLiteral("/bilevel.pbm"), bilevel)
           && RunTool(Folder, QStringLiteral("c44"),
                  {QStringLiteral("-dpi"), QStringLiteral("100"), QStringLiteral("colour.ppm"), QStringLiteral("p1.djvu")})
           && RunTool(Folder, QStringLiteral("cjb2"),
                  {QStringLiteral("-dpi"), QStringLiteral("100"), QStringLiteral("bilevel.pbm"), QStringLiteral("p2.djvu")})
           && RunTool(Folder, QStringLiteral("djvm"),
                  {QStringLiteral("-c"), Document, QStringLiteral("p1.djvu"), QStringLiteral("p2.djvu")});
}

} // namespace docfixtures
