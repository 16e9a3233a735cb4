#pragma once

#include "viewer/docs/uDocReader.h"

struct chmFile;

namespace viewer {

// Compiled HTML help files, through chmlib. Its pages are the topics of the
// table of contents in order (every HTML page of the file when it has
// none); a page comes with the pictures and style sheets of the file it
// refers to, and with nothing from anywhere else.
class TChmReader final : public TDocReader {
public:
    TChmReader();
    ~TChmReader() override;
    TChmReader(const TChmReader &) = delete;
    TChmReader &operator=(const TChmReader &) = delete;

    QString Open(const QString &FileName) override;
    int PageCount() const override { return int(FTopics.size()); }
    QSizeF PageSize(int) override { return {}; }
    TDocPage RenderPage(int Index, double Dpi) override;
    QStringList PageNames() const override { return FTopics; }

private:
    // The object's bytes; empty when it is missing or larger than Limit.
    QByteArray ReadObject(const QString &Path, qint64 Limit, bool *Found = nullptr);
    QStringList ContentsTopics();

    chmFile *FFile = nullptr;
    QStringList FObjects;
    QStringList FTopics;
};

} // namespace viewer
