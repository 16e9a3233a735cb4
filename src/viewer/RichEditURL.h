#pragma once

#include <QTextBrowser>

namespace viewer {

// The read-only rich view of the viewer: RTF or plain text, with links
// detected in the text and reported on a left click (never followed by the
// view itself).
class TRichEditURL : public QTextBrowser {
    Q_OBJECT
public:
    explicit TRichEditURL(QWidget *AParent = nullptr);

    // Turns addresses written in the text (scheme://..., www...., mailto:...)
    // into links; text that already is a link keeps its target.
    void InitURL();

    // "RTF" after an RTF document was loaded, "UTF-8" after plain text.
    QString TextEncodingName() const;
    void SetLoadedAsRtf(bool AValue) { FLoadedAsRtf = AValue; }

    // The captions of the context menu's two commands, kept in step with
    // the text view's.
    void SetPopupCaptions(const QString &ACopy, const QString &ASelectAll);

    bool WordWrap() const { return lineWrapMode() != NoWrap; }
    void SetWordWrap(bool AValue) { setLineWrapMode(AValue ? WidgetWidth : NoWrap); }

Q_SIGNALS:
    void URLClick(const QString &AUrl);

protected:
    void contextMenuEvent(QContextMenuEvent *AEvent) override;

private:
    bool FLoadedAsRtf = false;
    QString FCopyCaption;
    QString FSelectAllCaption;
};

} // namespace viewer
