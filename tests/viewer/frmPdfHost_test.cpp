/*
 * Exercises the PDF host widget with documents built on the spot. One test opens a generated
 * three-page file and walks through its pages, zoom and closing. The other passes damaged,
 * encrypted and missing files to one Host in turn and expects a failed open to leave nothing
 * loaded and to name the file in LastError.
 */
#include "viewer/frmPdfHost.h"

#include "support/TempDir.h"

#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

// The test framework builds a new fixture for each test, so Host starts without a document from an
// earlier one.
class PdfHostTest : public TempDirTest {
protected:
    // A PDF of the given pages, each showing its number in large type.
    QString MakePdf(const QString &Name, int Pages)
    {
        const QString fileName = pathOf(Name);
        QPdfWriter writer(fileName);
        writer.setPageSize(QPageSize(QPageSize::A6));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(72);
        painter.setFont(font);
        for (int page = 1; page <= Pages; ++page) {
            // The writer begins with its first page in place. Calling newPage for page 1 too would
            // put a blank page in front and turn 3 pages into 4.
            if (page > 1)
                writer.newPage();
            painter.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::AlignCenter, QString::number(page));
        }
        painter.end();
        return fileName;
    }

    TfrmPdfHost Host;
};

// A one-page PDF under the standard security handler whose user password
// is not empty: it cannot be opened without asking for the password.
QByteArray EncryptedPdf()
{
    // Object numbers come from the position in this list plus one, so the references 2 0 R, 3 0 R
    // and /Encrypt 4 0 R depend on the order. The 64 hex digits of /O and /U make the 32 bytes
    // that the standard handler expects.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Filter /Standard /V 1 /R 2 /O <" + QByteArray(64, '1') + "> /U <" + QByteArray(64, '2') +
            "> /P -4 >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's first
        // byte. The first one is 9, the length of the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // A cross-reference entry must be exactly 20 bytes: ten digits, then ten more characters
    // including the blank before the newline. Offset 9 becomes 0000000009.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    const QByteArray id = "<" + QByteArray(32, 'a') + ">";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Encrypt 4 0 R /ID [" +
           id + id + "] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

TEST_F(PdfHostTest, PagesGoForwardAndBack)
{
    // The size is set before opening because the fitted page width compared below depends on the
    // width of the view.
    Host.resize(800, 600);
    Host.show();
    ASSERT_TRUE(Host.open(MakePdf(QStringLiteral("three.pdf"), 3))) << Host.LastError().toStdString();
    EXPECT_TRUE(Host.IsLoaded());
    EXPECT_EQ(Host.PageCount(), 3);
    EXPECT_EQ(Host.CurrentPage(), 1);
    EXPECT_FALSE(Host.PageImage().isNull());
    EXPECT_FALSE(Host.PrevPage());

    EXPECT_TRUE(Host.NextPage());
    EXPECT_TRUE(Host.NextPage());
    EXPECT_EQ(Host.CurrentPage(), 3);
    EXPECT_FALSE(Host.NextPage());
    EXPECT_EQ(Host.CurrentPage(), 3);
    EXPECT_TRUE(Host.PrevPage());
    EXPECT_EQ(Host.CurrentPage(), 2);
    // Pages count from 1, so 4 is out of range in a three-page file and the call returns false.
    EXPECT_FALSE(Host.GoToPage(4));
    EXPECT_TRUE(Host.GoToPage(1));

    // The page fills the view's width; zoom 1 gives the page's own size.
    const int fitted = Host.PageImage().width();
    Host.SetZoom(1.0);
    EXPECT_LT(Host.PageImage().width(), fitted);
    Host.AdjustWindow();
    EXPECT_EQ(Host.PageImage().width(), fitted);

    Host.Close();
    EXPECT_FALSE(Host.IsLoaded());
    // Page 0 means that no document is open.
    EXPECT_EQ(Host.CurrentPage(), 0);
}

TEST_F(PdfHostTest, BrokenFilesAreReportedWithTheirName)
{
    const QString valid = MakePdf(QStringLiteral("valid.pdf"), 1);
    QFile file(valid);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    struct Case {
        QString Name;
        QByteArray Content;
        const char *Reason;
    };
    // The first 40 bytes of a valid file still begin like a PDF but lack the cross-reference table
    // and trailer. The locked file must be told apart from the damaged ones by its reason.
    const Case cases[] = {
        {QStringLiteral("garbage.pdf"), QByteArray("this is no PDF at all\n"), "damaged"},
        {QStringLiteral("empty.pdf"), QByteArray(), "damaged"},
        {QStringLiteral("cut.pdf"), bytes.left(40), "damaged"},
        {QStringLiteral("locked.pdf"), EncryptedPdf(), "encrypted"},
    };
    // Host is not closed between cases, so each open also shows that the failure before it did not
    // change the outcome.
    for (const Case &c : cases) {
        const QString name = writeFile(c.Name, c.Content);
        EXPECT_FALSE(Host.open(name)) << c.Name.toStdString();
        EXPECT_TRUE(Host.LastError().contains(name)) << Host.LastError().toStdString();
        EXPECT_TRUE(Host.LastError().contains(QLatin1String(c.Reason))) << Host.LastError().toStdString();
        EXPECT_FALSE(Host.IsLoaded());
    }
    EXPECT_FALSE(Host.open(pathOf(QStringLiteral("missing.pdf"))));
    EXPECT_TRUE(Host.LastError().contains(QStringLiteral("missing.pdf")));
}

} // namespace
