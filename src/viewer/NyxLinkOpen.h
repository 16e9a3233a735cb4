#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace viewer {

// What a click on a link in a viewed document may do. The document is
// outside input: it must not decide what the desktop runs.
enum class TNyLinkAction {
    Open,     // http, https, mailto: handed to the desktop
    AskFirst, // file: only after the user agrees, and then only its folder is shown
    Ignore,   // every other scheme, and anything that is no valid URL
};

TNyLinkAction NyLinkActionFor(const QUrl &url);

// Carries out the action for a clicked link. The desktop call and the
// question are replaceable, so tests see what would have happened.
class TNyLinkOpener {
public:
    using TOpenUrl = std::function<bool(const QUrl &)>;
    using TConfirm = std::function<bool(const QString &question)>;

    TNyLinkOpener();

    // True when something was handed to the desktop.
    bool Open(const QString &linkText) const;

    static TNyLinkOpener &Instance();
    void SetOpenUrl(TOpenUrl openUrl) { FOpenUrl = std::move(openUrl); }
    void SetConfirm(TConfirm confirm) { FConfirm = std::move(confirm); }

private:
    TOpenUrl FOpenUrl;
    TConfirm FConfirm;
};

} // namespace viewer
