#pragma once

#include "viewer/docs/uDocReader.h"

#include <QFile>

#include <memory>

namespace Poppler {
class Document;
}

namespace viewer {

// PDF documents, through Poppler.
class TPopplerReader final : public TDocReader {
public:
    TPopplerReader();
    ~TPopplerReader() override;

    QString Open(const QString &FileName) override;
    int PageCount() const override;
    QSizeF PageSize(int Index) override;
    TDocPage RenderPage(int Index, double Dpi) override;

private:
    // The document reads its file as long as it lives: opened by the name's
    // own bytes, which need not be UTF-8.
    std::unique_ptr<QFile> FFile;
    std::unique_ptr<Poppler::Document> FDocument;
};

} // namespace viewer
