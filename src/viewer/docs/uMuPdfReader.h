#pragma once

#include "viewer/docs/uDocReader.h"

#include <QByteArray>

struct fz_context;
struct fz_document;

namespace viewer {

// XPS, EPUB, MOBI, PalmDoc, FictionBook (plain or zipped) and comics in ZIP
// or TAR archives, through MuPDF. Books of flowing text are laid out on
// pages of A5 size.
class TMuPdfReader final : public TDocReader {
public:
    // Magic: the handler MuPDF reads the file with, named by an extension
    // it knows ("epub", "xps", "mobi", "fb2", "cbz", "cbt"), or
    // ZippedFictionBook.
    explicit TMuPdfReader(QByteArray Magic);
    ~TMuPdfReader() override;
    TMuPdfReader(const TMuPdfReader &) = delete;
    TMuPdfReader &operator=(const TMuPdfReader &) = delete;

    static constexpr const char *ZippedFictionBook = "fb2.zip";
    // The magic for a file by its name.
    static QByteArray MagicOf(const QString &FileName);

    QString Open(const QString &FileName) override;
    int PageCount() const override { return FPageCount; }
    QSizeF PageSize(int Index) override;
    TDocPage RenderPage(int Index, double Dpi) override;

private:
    QByteArray FMagic;
    fz_context *FContext = nullptr;
    fz_document *FDocument = nullptr;
    int FPageCount = 0;
};

} // namespace viewer
