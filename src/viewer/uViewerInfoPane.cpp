/*
 * Shows the metadata lines of the current file in a two-column tree, with a map when the file
 * carries a position. A fill asks the metadata service and returns at once; the answer comes back
 * by signal, is matched by request number and then by path, and replaces the line list from which
 * the tree is rebuilt. Stream addresses skip the service and get their lines on the spot. The line
 * list is the shared state: the tree rows follow its order, and both copy commands read their text
 * from it, not from the tree.
 */
#include "viewer/uViewerInfoPane.h"

#include "viewer/QMViewerSearch.h"
#include "viewer/media/MMProtocols.h"
#include "viewer/media/uQMMetadataMM.h"
#include "viewer/uStaticMapPane.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace viewer {

QString FormatCoordinate(const QString &Value)
{
    QString text = Value;
    text.replace(u',', u'.');
    const qsizetype point = text.indexOf(u'.');
    // The point and six decimals stay: "50,0875123" has its point at 2, is cut to 9 characters and
    // gives "50.087512". A shorter text is left as it is.
    if (point >= 0)
        text.truncate(point + 7);
    return text;
}

void TViewerInfoPane::SetLanguage(const QString &ACode)
{
    FService->SetLanguage(ACode);
}

QString ExifToolLanguageFor(int LanguageId)
{
    switch (LanguageId) {
    case 1029: return QStringLiteral("cs");
    case 1031: return QStringLiteral("de");
    case 1034: return QStringLiteral("es");
    case 1036: return QStringLiteral("fr");
    case 1040: return QStringLiteral("it");
    case 1041: return QStringLiteral("ja");
    case 1043: return QStringLiteral("nl");
    case 1045: return QStringLiteral("pl");
    case 1049: return QStringLiteral("ru");
    case 1053: return QStringLiteral("sv");
    case 2052: return QStringLiteral("zh_cn");
    default: return QStringLiteral("en");
    }
}

TMetadataLine SplitMetadataLine(const QString &Line)
{
    // Later equals signs belong to the value: "Comment=a=b" gives "Comment" and "a=b". A line
    // without one becomes a name with an empty value, which is not a heading.
    const qsizetype equals = Line.indexOf(u'=');
    if (equals < 0)
        return {Line, QString()};
    return {Line.left(equals), Line.mid(equals + 1)};
}

QString MetadataLineCopyText(const QString &Line)
{
    const TMetadataLine line = SplitMetadataLine(Line);
    // "File=-" is copied as "File:", and "Size=5" as the two words with a tab between them, which
    // pastes into two spreadsheet cells.
    return line.Name + (line.IsHeading() ? QStringLiteral(":") : u'\t' + line.Value) + QLatin1String("\r\n");
}

QString MetadataAllCopyText(const QStringList &Lines)
{
    QString text;
    for (const QString &entry : Lines) {
        const TMetadataLine line = SplitMetadataLine(entry);
        text += line.Name + (line.IsHeading() ? QStringLiteral(":") : QLatin1String(": ") + line.Value)
                + QLatin1String("\r\n");
    }
    return text;
}

QStringList StreamInfoLines(const QString &Address)
{
    const QUrl url(Address);
    // Taken from the path part of the address, so a query after the file name does not hide the
    // extension.
    const QString extension = QFileInfo(url.path()).suffix();
    const QString kind = IsMediaFileExtension(extension)
                             ? extension.toUpper()
                             : LangConstOr("QMStreamTypeUnknown", "not known until it plays");
    // These lines have the same "name=value" form as the service's, the first being a heading by
    // its "-", so the tree and the copy commands treat them alike.
    return {LangConstOr("QMStreamHeading", "Stream") + QLatin1String("=-"),
            LangConstOr("QMStreamAddress", "Address") + u'=' + Address,
            LangConstOr("QMStreamProtocol", "Protocol") + u'=' + Address.left(Address.indexOf(u':')).toUpper(),
            LangConstOr("QMStreamType", "Type") + u'=' + kind};
}

TViewerInfoPane::TViewerInfoPane(QWidget *Parent)
    : QWidget(Parent)
    , FTree(new QTreeWidget(this))
    , FMap(new TStaticMapPane(this))
    , FPopup(new QMenu(this))
{
    setObjectName(QStringLiteral("dckpnlMetadata"));
    setMinimumWidth(320);
    FTree->setObjectName(QStringLiteral("VSTMetadata"));
    FTree->setColumnCount(2);
    FTree->setRootIsDecorated(false);
    FTree->setUniformRowHeights(true);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->header()->setStretchLastSection(true);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    RetranslateHeader();
    QAction *copyLine = FPopup->addAction(LangConstOr("QMCopySelectedLine", "Copy selected line"), this,
                                          &TViewerInfoPane::CopySelectedLine);
    copyLine->setObjectName(QStringLiteral("itCopyMetaLine"));
    FPopup->addAction(LangConstOr("QMCopyAll", "Copy all"), this, &TViewerInfoPane::CopyAll)
        ->setObjectName(QStringLiteral("itCopyMetaAll"));
    // Decided anew each time the menu opens, since the current row changes and a refill removes
    // it.
    connect(FPopup, &QMenu::aboutToShow, this, [this, copyLine] { copyLine->setEnabled(FTree->currentItem()); });
    // The tree is a scroll area, so the position it reports is relative to its viewport, not to
    // the widget with its header.
    connect(FTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { FPopup->popup(FTree->viewport()->mapToGlobal(Pos)); });
    // Choosing another provider reads the metadata again, because the map is requested from the
    // coordinates in a fresh result.
    connect(FMap, &TStaticMapPane::ProviderChosen, this, [this] { FillMetadata(true); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTree, 1);
    layout->addWidget(FMap);
    FMap->hide();
    // Looks up CurrentFile at each call instead of copying it now: the owner can set it only after
    // this constructor has run.
    FMap->CurrentFile = [this] { return CurrentFile ? CurrentFile() : QString(); };
    // A service of its own: it ends with the pane, while the process-wide
    // one would outlive the application object.
    FService = new TQMMetadataService({}, 10000, this);
    connect(FService, &TQMMetadataService::MetadataReady, this, [this](const TMetadataResult &Result) {
        // A newer request or Clear has changed the number by the time an outdated answer arrives,
        // so that answer is ignored.
        if (Result.Id == FRequestId)
            TakeResult(Result, FRequestedPath);
    });
}

void TViewerInfoPane::RetranslateHeader()
{
    FTree->setHeaderLabels({LangConstOr("QMListColName", "Name"), LangConstOr("QMListColAttrs", "Attributes")});
}

void TViewerInfoPane::Clear()
{
    FMetadataList.clear();
    // Zero means that no request is pending; an answer still on its way no longer matches and
    // cannot bring back the old file's lines.
    FRequestId = 0;
    FRequestedPath.clear();
    FMap->Clear();
    FMap->hide();
    FillTree();
}

void TViewerInfoPane::HoldFills(bool AHold)
{
    FHeld = AHold;
    // While the hold goes on, the first test ends the condition and the waiting mark survives; at
    // the release the mark is read and reset in one step.
    if (FHeld || !std::exchange(FFillWaiting, false))
        return;
    const bool clear = std::exchange(FClearWaiting, false);
    // isHidden tells whether the pane itself was hidden. Testing isVisible instead would also drop
    // the fill when merely its window is not shown yet.
    if (!isHidden())
        FillMetadata(clear);
}

void TViewerInfoPane::FillMetadata(bool AClear)
{
    if (FHeld) {
        FFillWaiting = true;
        // Several fills during a hold merge into one, and a single request to clear among them is
        // enough to make it clear.
        FClearWaiting = FClearWaiting || AClear;
        return;
    }
    if (AClear)
        FMetadataList.clear();
    const QString path = CurrentFile ? CurrentFile() : QString();
    // Read once per file: the window asks after every change of view.
    if (!FMetadataList.isEmpty() || path.isEmpty() || (FRequestId != 0 && FRequestedPath == path && !AClear))
        return;
    // ExifTool reads files only; what is known of an address is shown.
    if (IsMediaStreamURL(path)) {
        FRequestId = 0;
        FMetadataList = StreamInfoLines(path);
        FMap->hide();
        FillTree();
        Q_EMIT MetadataFilled();
        return;
    }
    FRequestedPath = path;
    FRequestId = FService->RequestMetadata(path);
}

void TViewerInfoPane::TakeResult(const TMetadataResult &AResult, const QString &AFilePath)
{
    // Reset before the path test, so that an answer for a file no longer shown does not leave a
    // request marked as pending.
    FRequestId = 0;
    if (!CurrentFile || CurrentFile() != AFilePath)
        return;
    FMetadataList = AResult.Lines;
    const TDescValNum latitude = AResult.Reply.Record(CatLocation, QStringLiteral("GPSLatitude"));
    const TDescValNum longitude = AResult.Reply.Record(CatLocation, QStringLiteral("GPSLongitude"));
    // The map needs both coordinates as numbers; with one missing, or a failed read, a map left
    // from the previous result is hidden.
    if (AResult.Ok && latitude.HasNumericValue && longitude.HasNumericValue)
        FMap->RequestMap(AFilePath, FormatCoordinate(latitude.NumericValue), FormatCoordinate(longitude.NumericValue));
    else
        FMap->hide();
    FillTree();
    Q_EMIT MetadataFilled();
}

void TViewerInfoPane::FillTree()
{
    FTree->clear();
    QList<QTreeWidgetItem *> items;
    // One top-level row per entry, headings included, in list order. CopySelectedLine uses the row
    // number as an index into the list, so skipping or sorting rows here would make it copy the
    // wrong line.
    for (const QString &entry : std::as_const(FMetadataList)) {
        const TMetadataLine line = SplitMetadataLine(entry);
        auto *item = new QTreeWidgetItem({line.Name, line.Value});
        item->setToolTip(0, line.Name);
        item->setToolTip(1, line.Value);
        if (line.IsHeading()) {
            QFont font = item->font(0);
            font.setBold(true);
            item->setFont(0, font);
        }
        items << item;
    }
    FTree->addTopLevelItems(items);
    FTree->resizeColumnToContents(0);
}

void TViewerInfoPane::CopySelectedLine()
{
    const QTreeWidgetItem *item = FTree->currentItem();
    const int row = item ? FTree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) : -1;
    // Without a current row the index is -1: the user hears a beep and the clipboard keeps its
    // content.
    if (row < 0 || row >= FMetadataList.size()) {
        QApplication::beep();
        return;
    }
    QApplication::clipboard()->setText(MetadataLineCopyText(FMetadataList.at(row)));
}

void TViewerInfoPane::CopyAll()
{
    QApplication::clipboard()->setText(MetadataAllCopyText(FMetadataList));
}

} // namespace viewer
