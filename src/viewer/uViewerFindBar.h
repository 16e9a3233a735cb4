#pragma once

#include <QPointer>
#include <QWidget>

class QComboBox;
class QToolButton;

namespace viewer {

class TFrmViewer;

// The viewer window's find bar: the search box, previous, next and done,
// and the toggles "Hexadecimal", "Highlight all", "Match case" and "Whole
// word". It searches what the window shows: the code view and the text
// view through the viewer search (wrap-around, hexadecimal values,
// highlight-all), the rich view and the web view through their own search.
class TViewerFindBar : public QWidget {
    Q_OBJECT
public:
    explicit TViewerFindBar(TFrmViewer &AFrame, QWidget *AParent);

    QComboBox *cbFindValue = nullptr;
    QToolButton *btnFindPrev = nullptr;
    QToolButton *btnFindNext = nullptr;
    QToolButton *btnFindDone = nullptr;
    QToolButton *btnFindHexa = nullptr;
    QToolButton *btnFindHighlightAll = nullptr;
    QToolButton *btnFindMatchCase = nullptr;
    QToolButton *btnFindWholeWord = nullptr;

    // "Find...": opens the bar with an empty text (the word at the caret
    // when the view has one); "Find next" with the bar closed opens it
    // with the last search. False when nothing shown can be searched.
    bool OpenBar(bool AWithLastSearch);
    bool FindNext();
    bool FindPrev();
    // Closes the bar and keeps its text and toggles as the last search.
    void Done();
    // Whether the last step found something (the box shows it too).
    bool LastFound() const { return FLastFound; }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QToolButton *AddButton(const char *AName, const QString &ACaption, bool ACheckable);
    // The searchable widget shown now; null when there is none.
    QWidget *Target() const;
    bool Step(bool ABackward);
    bool RichStep(bool ABackward);
    bool WebStep(bool ABackward);
    // The search object on the target, with AText as its value.
    void BindSearch(const QString &AText);
    void StartSearch();
    void Feedback(bool AFound, bool AWrapped);
    void ToggleChanged();
    void RememberText();
    void FocusViewer();

    TFrmViewer &FFrame;
    QPointer<QWidget> FTarget;
    bool FLastFound = true;
    bool FRichStarted = false;
};

} // namespace viewer
