#pragma once

#include "viewer/docs/uDocReader.h"

#include <QHash>

#include <optional>

struct chmFile;

namespace viewer {

// Where an object lies in a help file, as its listing says.
struct TChmObject {
    quint64 Start = 0;
    quint64 Length = 0;
    int Space = 0;
};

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
    // The whole object's bytes; nothing when it is not listed, larger than
    // Limit or cannot be read to its end.
    std::optional<QByteArray> ReadObject(const QString &Path, qint64 Limit);
    QStringList ContentsTopics();

    chmFile *FFile = nullptr;
    // The listed objects in the listing's order, and where each lies, by
    // its name in lower case (names in a help file ignore case).
    QStringList FPaths;
    QHash<QString, TChmObject> FObjects;
    QStringList FTopics;
};

} // namespace viewer
