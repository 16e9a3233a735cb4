#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QMenu;
class QTreeWidget;

// The viewer window's info pane: the metadata lines ExifTool gives for the
// shown file, copyable, and for a position a small map.
namespace viewer {

class TQMMetadataService;
class TStaticMapPane;
struct TMetadataResult;

// A coordinate for the map request: "," becomes "." and the text is cut
// six characters after the first ".".
QString FormatCoordinate(const QString &Value);
// ExifTool's language for a language identifier of the program's language
// files; "en" for those ExifTool does not speak.
QString ExifToolLanguageFor(int LanguageId);

// A metadata line "name=value" split at its first "="; a heading has "-".
struct TMetadataLine {
    QString Name;
    QString Value;
    bool IsHeading() const { return Value == QLatin1String("-"); }
};
TMetadataLine SplitMetadataLine(const QString &Line);
// The lines shown for a stream address: the address, its protocol and the
// type its name tells, if any.
QStringList StreamInfoLines(const QString &Address);
// "Copy selected line": name, tab and value, or "name:" for a heading.
QString MetadataLineCopyText(const QString &Line);
// "Copy all": "name: value" or "name:" a line.
QString MetadataAllCopyText(const QStringList &Lines);

class TViewerInfoPane : public QWidget {
    Q_OBJECT
public:
    explicit TViewerInfoPane(QWidget *Parent = nullptr);

    // The file shown now; the answer for an older request is dropped.
    std::function<QString()> CurrentFile;

    // With AClear the lines are read again; otherwise only when there are
    // none. The answer comes later (MetadataFilled).
    void FillMetadata(bool AClear);
    // While held, a fill asked for waits and is made at the release (when
    // the pane still shows): a window holds it until its first paint, so
    // that ExifTool does not start before the window is on screen.
    void HoldFills(bool AHold);
    // No lines, no map (a new file).
    void Clear();
    QStringList MetadataList() const { return FMetadataList; }
    // Takes a result as the metadata service gives it.
    void TakeResult(const TMetadataResult &AResult, const QString &AFilePath);

    QTreeWidget *Tree() const { return FTree; }
    TStaticMapPane *Map() const { return FMap; }
    QMenu *PopupMenu() const { return FPopup; }
    void CopySelectedLine();
    void CopyAll();
    void RetranslateHeader();
    // ExifTool's language for the next reads.
    void SetLanguage(const QString &ACode);

Q_SIGNALS:
    void MetadataFilled();

private:
    void FillTree();

    QTreeWidget *FTree = nullptr;
    TStaticMapPane *FMap = nullptr;
    QMenu *FPopup = nullptr;
    TQMMetadataService *FService = nullptr;
    QStringList FMetadataList;
    quint64 FRequestId = 0;
    QString FRequestedPath;
    bool FHeld = false;
    bool FFillWaiting = false;
    bool FClearWaiting = false;
};

} // namespace viewer
