#pragma once

#include "panels/uLVSyncsHandler.h"

#include <QPoint>

#include <functional>

// A panel for host tests: each answer a test sets is given, the others keep
// the host's defaults.
struct THostEventsStub : panels::ILVSyncsHandler {
    std::function<void(int, bool &)> QuerySelectedState, QueryBoldedState, QueryFolderState, QueryIsUpDirDotDot,
        QueryIsNTFSCompressed, LVItemSelChngdByList;
    std::function<void(int, int, QString &)> LVQueryGetText;
    std::function<void(quint32, int, bool, bool &, int &)> LVQueryImageIndex;
    std::function<void(int)> LVQueryInitItem, LVItemDblClick, LVItemCheckClicked, LVQueryItemLongPress;
    std::function<void(QWidget *, int, int)> LVFocusChanged;
    std::function<void(int, const QPoint &)> LVContextPopup;
    std::function<void(int &, panels::TShiftState)> LVQueryKeyDown;
    std::function<void(panels::TBooleanArray &)> QuerySelectionSnapShot;
    std::function<void(int, QString &)> QueryEdited;
    std::function<void()> EditionAborted;

    void OnQuerySelectedState(int I, bool &V) override { Call(QuerySelectedState, I, V); }
    void OnQueryBoldedState(int I, bool &V) override { Call(QueryBoldedState, I, V); }
    void OnQueryFolderState(int I, bool &V) override { Call(QueryFolderState, I, V); }
    void OnQueryIsUpDirDotDot(int I, bool &V) override { Call(QueryIsUpDirDotDot, I, V); }
    void OnQueryIsNTFSCompressed(int I, bool &V) override { Call(QueryIsNTFSCompressed, I, V); }
    void OnLVItemSelChngdByList(int I, bool &V) override { Call(LVItemSelChngdByList, I, V); }
    void OnLVQueryGetText(int I, int C, QString &T) override { Call(LVQueryGetText, I, C, T); }
    void OnLVQueryImageIndex(quint32 I, int C, bool O, bool &G, int &X) override
    {
        Call(LVQueryImageIndex, I, C, O, G, X);
    }
    void OnLVQueryInitItem(int I) override { Call(LVQueryInitItem, I); }
    void OnLVItemDblClick(int I) override { Call(LVItemDblClick, I); }
    void OnLVItemCheckClicked(int I) override { Call(LVItemCheckClicked, I); }
    void OnLVQueryItemLongPress(int I) override { Call(LVQueryItemLongPress, I); }
    void OnLVFocusChanged(QWidget *S, int O, int N) override { Call(LVFocusChanged, S, O, N); }
    void OnLVContextPopup(int I, const QPoint &P) override { Call(LVContextPopup, I, P); }
    void OnLVQueryKeyDown(int &K, panels::TShiftState S) override { Call(LVQueryKeyDown, K, S); }
    void OnQuerySelectionSnapShot(panels::TBooleanArray &A) override { Call(QuerySelectionSnapShot, A); }
    void OnQueryEdited(int I, QString &V) override { Call(QueryEdited, I, V); }
    void OnEditionAborted() override { Call(EditionAborted); }

private:
    template <class TFunction, class... TArgs>
    static void Call(const TFunction &Function, TArgs &&...Args)
    {
        if (Function)
            Function(std::forward<TArgs>(Args)...);
    }
};
