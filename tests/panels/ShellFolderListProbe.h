#pragma once

// The shell-folder model made concrete for its tests and its benchmark: the
// renaming, file-operation and drag-and-drop operations it leaves to other
// units answer nothing here. A receiver object stands in for the panel
// frame: it hands the request manager's answers to the model.

#include "foundation/MPThreadManagerQM.h"
#include "panels/clsIShellFolderList.h"

#include <QEvent>
#include <QHash>
#include <QObject>

namespace panels {

class TShellFolderListProbe : public TIShellFolderList {
public:
    bool RenameItem(quint32, const QString &) override { return false; }
    bool IsItemRenamable(quint32) override { return false; }
    QString GetDisplaynameForRenaming(quint32) override { return {}; }
    QString CreateShortcut(int, const QString &, const QString &) override { return {}; }
    int ContextMenuPopup(const QPoint &, bool, const TNotifyEvent &) override { return -1; }
    void ShowProperties(bool) override {}
    bool CanCreateDir() override { return false; }
    bool CreateNewDir(const QString &, const QString &) override { return false; }
    bool DirSize(int) override { return false; }
    void GetItemCapabilities(int, bool &, bool &, bool &, bool &, bool &, bool &) override {}
    bool LaunchFileOperation(PCItemIDList, const TNotifyEvent &, const TNotifyEvent &, const TNotifyEvent &,
                             const foundation::TIDListArray &, foundation::TOperationBetweenFrames, TShiftState, bool,
                             bool) override
    {
        return false;
    }
    bool LaunchFileOperation(PCItemIDList, const TNotifyEvent &, const TNotifyEvent &, const TNotifyEvent &,
                             foundation::TOperationBetweenFrames, bool, bool) override
    {
        return false;
    }
    void GetDropEffectOnPath(const QMimeData *, quint32 &, TShiftState, const QPoint &) override {}
    void GetDropEffectOnItem(const QMimeData *, int, quint32 &, TShiftState, const QPoint &) override {}
    void CutItemsToClipboard() override {}
    void CopyItemsToClipboard() override {}
    void PasteItemFromClipboard() override {}
    void BeginDrag(QMimeData *) override {}
    void DoDrop(const QMimeData *, TShiftState, const QPoint &, quint32 &, bool, const TNotifyEvent &,
                const TNotifyEvent &, const TNotifyEvent &) override
    {
    }
    void DoDragSourceOnDrop(QObject *, Qt::DropAction, bool &) override {}
};

// Counts the answers per request kind and passes each to the model, then
// releases it, as the panel frame does.
class TAnswerReceiver : public QObject {
public:
    TIShellFolderList *Model = nullptr;
    QHash<quint32, int> Answers;

protected:
    bool event(QEvent *Event) override
    {
        if (Event->type() != QEvent::Type(foundation::WM_COMMONTHREADCALLBACK))
            return QObject::event(Event);
        auto &message = static_cast<foundation::TWMThreadRequest &>(*Event);
        ++Answers[message.RequestID];
        if (Model)
            Model->WMCommonThreadCallback(message);
        message.Request->Release();
        return true;
    }
};

} // namespace panels
