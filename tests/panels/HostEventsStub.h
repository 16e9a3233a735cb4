/*
 * Lets a host test answer or observe the handler's events by assigning lambdas instead of deriving
 * a class. Each override passes its arguments to the std::function member of the matching name,
 * and an unset one does nothing, so a by-reference argument then keeps the value the caller gave
 * it. The lambdas run synchronously inside the event, so whatever they capture by reference must
 * still exist when the host raises it.
 */
#pragma once

#include "panels/uLVSyncsHandler.h"

#include <QPoint>

#include <functional>

// A panel for host tests: each answer a test sets is given, the others keep
// the host's defaults.
struct THostEventsStub : panels::ILVSyncsHandler {
    std::function<void(int, bool &)> QueryFolderState, QueryIsUpDirDotDot, LVItemSelChngdByList;
    std::function<void(int)> LVItemDblClick, LVItemCheckClicked, LVQueryItemLongPress;
    std::function<void(QWidget *, int, int)> LVFocusChanged;
    std::function<void(int, const QPoint &)> LVContextPopup;
    std::function<void(int &, panels::TShiftState)> LVQueryKeyDown;
    std::function<void(panels::TBooleanArray &)> QuerySelectionSnapShot;
    std::function<void(int, QString &)> QueryEdited;
    std::function<void()> EditionAborted;

    void OnQueryFolderState(int I, bool &V) override { Call(QueryFolderState, I, V); }
    void OnQueryIsUpDirDotDot(int I, bool &V) override { Call(QueryIsUpDirDotDot, I, V); }
    void OnLVItemSelChngdByList(int I, bool &V) override { Call(LVItemSelChngdByList, I, V); }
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
    // Perfect forwarding hands an lvalue such as V on as the caller's own variable, so what a
    // lambda writes there is the answer. The check comes first because calling an empty
    // std::function throws.
    template <class TFunction, class... TArgs>
    static void Call(const TFunction &Function, TArgs &&...Args)
    {
        if (Function)
            Function(std::forward<TArgs>(Args)...);
    }
};
