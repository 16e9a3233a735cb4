/*
 * Shows entries with optional images in a popup list and reports a pick through a signal. The
 * texts live in the list widget; the image numbers sit in ImagesIndex, a list parallel by row that
 * AddItem, SetItems and Clear keep at the same length. The delegate reads that list and FImages
 * while painting. A click or the Enter key ends in SelectCurrent, which stores the row and emits
 * OnSelectItem, whereas SetItemIndex moves the selection without emitting it.
 */
#include "foundation/frmSpComboList.h"

#include "foundation/uSkinColors.h"
#include "platform/RawFile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace foundation {

namespace {

// Draws an entry: the view's own background and selection first, then the
// entry's image at x = 4, centred vertically, and its text on one line
// beside the room for an image.
class TComboListDelegate : public QStyledItemDelegate {
public:
    explicit TComboListDelegate(TMyFormSpComboList *form)
        : QStyledItemDelegate(form)
        , FForm(form)
    {
    }

    // Row height in pixels, set by SetImages; 0 leaves the height to the base class.
    int ItemHeight = 0;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        // This fills in the text and icon, so clearing them has to come after it; otherwise the
        // style would draw them a second time.
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);

        QRect textRect = option.rect.adjusted(2, 0, -2, 0);
        const QList<QPixmap> &images = FForm->Images();
        if (!images.isEmpty()) {
            // The first image stands for the size of them all, in device-independent pixels.
            const QSize imageSize = images.first().deviceIndependentSize().toSize();
            // A row that ImagesIndex does not cover reads as -1 and gets no image.
            const int image = FForm->ImagesIndex.value(index.row(), -1);
            if (image >= 0 && image < images.size()) {
                const int top = option.rect.top() + (option.rect.height() - imageSize.height()) / 2;
                painter->drawPixmap(QPoint(option.rect.left() + 4, top), images.at(image));
            }
            // Done for entries without an image too, so that the texts line up: with images 16
            // wide, text starts 24 from the left edge.
            textRect.setLeft(option.rect.left() + imageSize.width() + 8);
        }
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        const Qt::Alignment horizontal = option.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        painter->drawText(textRect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine),
                          index.data(Qt::DisplayRole).toString());
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (ItemHeight > 0)
            size.setHeight(ItemHeight);
        return size;
    }

private:
    TMyFormSpComboList *FForm;
};

} // namespace

TMyFormSpComboList::TMyFormSpComboList(QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("MyFormSpComboList"));
    setWindowTitle(QStringLiteral("MyFormSpComboList"));
    setFont(QApplication::font());
    setMinimumSize(200, 100);
    // The minimum size takes precedence, so the popup starts 200 wide and 234 high.
    resize(184, 234);

    SpTBXListBox = new QListWidget(this);
    SpTBXListBox->setObjectName(QStringLiteral("SpTBXListBox"));
    SpTBXListBox->setMouseTracking(true);
    SpTBXListBox->setFrameShape(QFrame::NoFrame);
    SpTBXListBox->setUniformItemSizes(true);
    // The view does not take ownership of a delegate; the form does, as its parent.
    SpTBXListBox->setItemDelegate(new TComboListDelegate(this));
    SpTBXListBox->installEventFilter(this);
    connect(SpTBXListBox, &QListWidget::clicked, this, &TMyFormSpComboList::SelectCurrent);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SpTBXListBox);
}

void TMyFormSpComboList::AddItem(const QString &ItemToAdd, int ImageIndex, const QVariant &AObject)
{
    auto *item = new QListWidgetItem(ItemToAdd, SpTBXListBox);
    item->setData(Qt::UserRole, AObject);
    // Padding with -1 keeps both lists equally long before the new row gets its number.
    ImagesIndex.resize(SpTBXListBox->count(), -1);
    ImagesIndex.last() = ImageIndex;
}

void TMyFormSpComboList::Clear()
{
    SpTBXListBox->clear();
    ImagesIndex.clear();
    FItemIndex = -1;
}

void TMyFormSpComboList::SetImages(const QList<QPixmap> &AImages)
{
    FImages = AImages;
    // The cast holds because the constructor installs this delegate.
    auto *delegate = static_cast<TComboListDelegate *>(SpTBXListBox->itemDelegate());
    delegate->ItemHeight = 0;
    if (!FImages.isEmpty()) {
        const int imageHeight = qRound(FImages.first().deviceIndependentSize().height());
        const int textHeight = QFontMetrics(SpTBXListBox->font()).boundingRect(QStringLiteral("É{_j")).height();
        // The image height plus 2 is an index into ScaledPixelTable and must lie within it: an
        // image 16 high reads entry 18. The text needs its own height plus 4, and the larger value
        // wins.
        delegate->ItemHeight = qMax(ScaledPixelTable[imageHeight + 2], textHeight + 4);
    }
    // The view caches its layout, so a new row height takes effect only after laying out again.
    SpTBXListBox->doItemsLayout();
}

void TMyFormSpComboList::SetItemIndex(int AIndex)
{
    FItemIndex = AIndex;
    SpTBXListBox->setCurrentRow(AIndex);
}

int TMyFormSpComboList::ItemCount() const
{
    return SpTBXListBox->count();
}

QStringList TMyFormSpComboList::Items() const
{
    QStringList items;
    for (int row = 0; row < SpTBXListBox->count(); ++row)
        items << SpTBXListBox->item(row)->text();
    return items;
}

void TMyFormSpComboList::SetItems(const QStringList &AItems)
{
    SpTBXListBox->clear();
    SpTBXListBox->addItems(AItems);
    // The new entries start without images, whatever the old ones had.
    ImagesIndex = QList<int>(AItems.size(), -1);
}

bool TMyFormSpComboList::FolderExistsForList(const QString &APath)
{
    return !APath.isEmpty() && platform::IsFolderPath(APath);
}

void TMyFormSpComboList::SelectCurrent()
{
    // Stored before the signal, so that a receiver calling ItemIndex() sees the new pick.
    FItemIndex = SpTBXListBox->currentRow();
    Q_EMIT OnSelectItem(SpTBXListBox);
}

void TMyFormSpComboList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    SkinControlTree(this);
}

bool TMyFormSpComboList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SpTBXListBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is the main key, Enter the one on the keypad. Without a current row the key goes
        // on to the list.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && SpTBXListBox->currentRow() >= 0) {
            SelectCurrent();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace foundation
