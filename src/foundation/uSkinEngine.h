#pragma once

#include "foundation/uColors.h"

#include <QFrame>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace foundation {

// The skin model the whole interface is drawn with: for every interface
// component and state a body fill, a border fill and a text colour. Skins are
// registered by name with the skin manager; one of them is current.

enum TSkinComponent {
    skncDock,
    skncDockablePanel,
    skncDockablePanelTitleBar,
    skncPanel,
    skncPopup,
    skncStatusBar,
    skncSplitter,
    skncToolbar,
    skncMenuBar,
    skncWindow,
    skncWindowTitleBar,
    skncToolbarGrip,
    skncStatusBarGrip,
    skncSeparator,
    skncToolbarItem,
    skncMenuBarItem,
    skncMenuItem,
    skncButton,
    skncListItem,
    skncCheckBox,
    skncRadioButton,
    skncEditFrame,
    skncEditButton,
    skncTab,
    skncTabBackground,
    skncProgressBar,
    skncTrackBar,
    skncTrackBarButton,
    skncHeader,
    SkinComponentCount
};

enum TSkinState {
    sknsNormal,
    sknsDisabled,
    sknsHotTrack,
    sknsPushed,
    sknsChecked,
    sknsCheckedAndHotTrack,
    SkinStateCount
};

// A fill: its style number (0 plain, 1 and up: the skin's gradient and frame
// kinds) and up to four colours, clNone where a colour is not given.
struct TSkinOptionEntry {
    int SkinType = 0;
    TColor Color1 = clNone;
    TColor Color2 = clNone;
    TColor Color3 = clNone;
    TColor Color4 = clNone;

    void Fill(int skinType, TColor color1, TColor color2, TColor color3, TColor color4);
    bool operator==(const TSkinOptionEntry &) const = default;
};

struct TSkinOptionCategory {
    TSkinOptionEntry Body;
    TSkinOptionEntry Borders;
    TColor TextColor = clNone;

    bool operator==(const TSkinOptionCategory &) const = default;
};

// One skin. A plain instance has every colour at clNone, which is what the
// default skins are: everything falls back to the desktop's colours.
class TSkinOptions {
public:
    explicit TSkinOptions(const QString &skinName = QString());
    virtual ~TSkinOptions() = default;

    QString SkinName;

    TSkinOptionCategory &Options(TSkinComponent component, TSkinState state);
    const TSkinOptionCategory &Options(TSkinComponent component, TSkinState state) const;
    // Every state of one component takes the values of another.
    void CopyOptions(TSkinComponent from, TSkinComponent to);
    // Sets the skin's name and colours; a skin without colours keeps clNone.
    virtual void FillOptions() {}

private:
    std::array<std::array<TSkinOptionCategory, SkinStateCount>, SkinComponentCount> FOptions{};
};

// Registry of skins by name and the current skin. "Default" and "Windows
// Classic" are always there.
class TSkinManager : public QObject {
    Q_OBJECT
public:
    TSkinManager();

    // Registers the skin under its SkinName (after FillOptions), replacing a
    // skin of the same name.
    void AddSkin(std::unique_ptr<TSkinOptions> skin);
    QStringList SkinNames() const;
    // Makes the named skin current; a name nobody registered selects
    // "Default". Answers whether the named skin was found.
    bool SetSkin(const QString &name);
    QString CurrentSkinName() const;
    const TSkinOptions &CurrentSkin() const;

Q_SIGNALS:
    void SkinChanged();

private:
    const TSkinOptions *find(const QString &name) const;

    std::vector<std::unique_ptr<TSkinOptions>> FSkins;
    const TSkinOptions *FCurrent = nullptr;
};

TSkinManager &SkinManager();

// The panel of the interface: it paints the current skin's panel background
// (TBXStyleBackground), or its own colour (Color), or nothing, letting its
// parent show through.
class TSkinnedPanel : public QFrame {
    Q_OBJECT
public:
    explicit TSkinnedPanel(QWidget *parent = nullptr);

    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    bool TBXStyleBackground() const { return FTBXStyleBackground; }
    void SetTBXStyleBackground(bool paintsSkin);
    // The colour of the panel's texts.
    void SetFontColor(TColor color);

protected:
    void paintEvent(QPaintEvent *event) override;
    // The colour the background is filled with; invalid for none.
    virtual QColor BackgroundColor() const;

private:
    TColor FColor = clNone;
    bool FTBXStyleBackground = false;
};

} // namespace foundation
