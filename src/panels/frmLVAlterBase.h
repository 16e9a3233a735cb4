#pragma once

#include <QWidget>

#include <functional>

// The base of every alternative view docked beside a panel's list (the
// cover-flow strip). The list model in use fills it and keeps its focus and
// selection in step; the view reports the item the user focused and asks
// to be closed.
namespace panels {

class TBaseFrmLVModel;
struct TFSItem;

using TOnFocusedItemChanged = std::function<void(QObject *Sender, int NewFocusedIdx)>;

class TfrmLVAlterBase : public QWidget {
    Q_OBJECT
public:
    explicit TfrmLVAlterBase(QWidget *AOwner = nullptr);

    QObject *ParentLV() const { return FParentLV; }
    // The model that filled the view last; only it may change the view.
    const TBaseFrmLVModel *CurrentSource = nullptr;

    TOnFocusedItemChanged OnFocusedItemChanged;
    std::function<void(QObject *Sender)> OnCloseRequest;

    virtual void SetParentLV(QObject *Value) = 0;
    virtual void SetFocusedItem(quint32 ItemIndex) = 0;
    virtual void SetSelectedItem(quint32 ItemIndex, bool Selected) = 0;
    // Forgets every item.
    virtual void Clear() = 0;
    // Appends an item; the n-th call is item n. The record is valid only
    // during the call: a view copies what it keeps (a worker thread of the
    // view must never see the record itself).
    virtual void AddItem(const TFSItem &FSItem) = 0;
    // Count items are about to be added; a view that keeps its items makes
    // room for them all at once rather than growing as they come.
    virtual void Reserve(qsizetype Count) { Q_UNUSED(Count) }
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // The thumbnail or icon of the item at FSItem.IndexInList is ready; the
    // record is valid only during the call.
    virtual void ThumbGenerated(const TFSItem &FSItem) = 0;
    virtual void IconGenerated(const TFSItem &FSItem) = 0;

protected:
    QObject *FParentLV = nullptr;
};

} // namespace panels
