/*
 * Reads the XML description of an available update, decides whether its version is newer, picks a
 * file name for the download and tells when the next automatic check is due.
 * ParseUpdateDescription gathers the raw texts first and then tests them one by one, so a caller
 * gets either a complete description or the reason for the first failure. The functions keep no
 * state: the clock and the settings come in as arguments.
 */
#include "shell/uUpdateDescription.h"

#include "foundation/libFileFolderFcts.h"
#include "shell/uWebFetch.h"

#include <QFileInfo>
#include <QVersionNumber>
#include <QXmlStreamReader>

namespace shell {

namespace {

constexpr int Sha256Size = 32;

bool IsPlainVersion(const QString &Text)
{
    // "1.2.3" passes; ".5", "1." and "1..2" do not, so each dot stands between two numbers.
    if (Text.isEmpty() || Text.startsWith(u'.') || Text.endsWith(u'.') || Text.contains(QLatin1String("..")))
        return false;
    return std::all_of(Text.cbegin(), Text.cend(), [](QChar c) { return c == u'.' || (c >= u'0' && c <= u'9'); });
}

// Every element the description may hold, by its tag.
void TakeElement(TUpdateDescription &Description, QStringView Name, const QString &Text, QString &Download,
                 QString &Size, QString &Digest)
{
    if (Name == u"mxProduct")
        Description.Product = Text;
    else if (Name == u"mxVersion")
        Description.Version = Text;
    else if (Name == u"mxDownload")
        Download = Text;
    else if (Name == u"mxClientSideName")
        Description.ClientSideName = Text;
    else if (Name == u"mxAuthor")
        Description.Author = Text;
    else if (Name == u"mxEmail")
        Description.Email = Text;
    else if (Name == u"mxSize")
        Size = Text;
    else if (Name == u"mxSHA256")
        Digest = Text;
}

} // namespace

std::optional<TUpdateDescription> ParseUpdateDescription(const QByteArray &Body, const QUrl &Source, QString *Error)
{
    const auto fail = [Error](const QString &Reason) {
        if (Error)
            *Error = Reason;
        return std::nullopt;
    };
    // Tested before the parser sees any of the body.
    if (Body.size() > MaxUpdateDescriptionSize)
        return fail(QStringLiteral("it is larger than %1 bytes").arg(MaxUpdateDescriptionSize));
    TUpdateDescription description;
    QString download, size, digest;
    QXmlStreamReader xml(Body);
    const auto notXml = [&xml, &fail] {
        return fail(QStringLiteral("it is not well-formed XML (line %1: %2)").arg(xml.lineNumber()).arg(xml.errorString()));
    };
    if (!xml.readNextStartElement())
        return xml.hasError() ? notXml() : fail(QStringLiteral("it holds no XML element"));
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        // Markup nested in an element is read as part of its text instead of raising an error.
        // When an element is repeated, the last one counts, and unknown tags are passed over.
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        TakeElement(description, name, text, download, size, digest);
    }
    // The loop above stops at the end of the root element. Reading on to the end of the body finds
    // errors behind it, such as a second root.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError())
        return notXml();
    if (!description.Product.isEmpty() && description.Product.compare(QLatin1String("Quillenmark"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("it describes another product (\"%1\")").arg(description.Product));
    if (!IsPlainVersion(description.Version))
        return fail(QStringLiteral("its version \"%1\" is not made of numbers and dots").arg(description.Version));
    bool sizeRead = false;
    description.Size = size.toLongLong(&sizeRead);
    if (!sizeRead || description.Size <= 0)
        return fail(QStringLiteral("it gives no size for the download"));
    description.SHA256 = QByteArray::fromHex(digest.toLatin1());
    // fromHex skips characters that are not hex digits. With 63 digits and one "g" it still yields
    // 32 bytes, so only turning them back into text and comparing reveals the bad character.
    // Upper-case digits are accepted.
    if (digest.size() != 2 * Sha256Size || description.SHA256.size() != Sha256Size
        || description.SHA256.toHex() != digest.toLower().toLatin1())
        return fail(QStringLiteral("it gives no SHA-256 digest for the download"));
    // A relative address such as "setup.bin" is taken from the folder of Source and inherits its
    // scheme, so the check follows the resolving. An empty one would resolve to Source itself and
    // needs its own test.
    description.Download = Source.resolved(QUrl(download));
    if (download.isEmpty() || !IsAllowedFetchAddress(description.Download))
        return fail(QStringLiteral("its download address \"%1\" is not an https address").arg(download));
    return description;
}

bool IsNewerVersion(const QString &Candidate, const QString &Current)
{
    if (!IsPlainVersion(Candidate) || !IsPlainVersion(Current))
        return false;
    // Numbers are compared part by part, so "1.10" is newer than "1.9". normalized drops trailing
    // zeros, which makes "1.2.0" equal to "1.2" and not newer.
    return QVersionNumber::compare(QVersionNumber::fromString(Candidate).normalized(),
                                   QVersionNumber::fromString(Current).normalized()) > 0;
}

QString SafeDownloadFileName(const TUpdateDescription &Description)
{
    QString offered = Description.ClientSideName;
    if (offered.isEmpty())
        offered = Description.Download.fileName();
    // Makes Windows separators count as well: "..\x\a.exe" is cut down to "a.exe" by the next
    // line.
    offered.replace(u'\\', u'/');
    const QString name = foundation::MakeValidFileName(QFileInfo(offered).fileName()).trimmed();
    // Covers names left empty, hidden names and "..". The version used instead holds only digits
    // and dots when it comes from ParseUpdateDescription.
    if (name.isEmpty() || name.startsWith(u'.'))
        return QStringLiteral("Quillenmark-") + Description.Version;
    return name;
}

bool AutoUpdateCheckDue(const QDateTime &Now, int Frequency, const QDateTime &LastChecked,
                        const QDateTime &DontAskBefore)
{
    // An invalid DontAskBefore sets no limit. A last check at or after Now, as when the clock was
    // set back, is not due.
    if (!(LastChecked < Now) || (DontAskBefore.isValid() && DontAskBefore > Now))
        return false;
    switch (Frequency) {
    case 0:
        return LastChecked.addDays(1) <= Now;
    case 1:
        return LastChecked.addDays(7) <= Now;
    case 2:
        // addMonths stays within the target month: a check on 31 January is due again on the last
        // day of February.
        return LastChecked.addMonths(1) <= Now;
    case 3:
        return false;
    default:
        return true;
    }
}

} // namespace shell
