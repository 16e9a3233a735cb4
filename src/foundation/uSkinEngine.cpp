/*
 * Holds the registered skins, tracks which one is current, and paints panels from it. A skin fills
 * its colour table when it is added; SetSkin then moves the current pointer and SkinChanged
 * announces it. Panels look the skin up at each paint instead of keeping its colours, so a repaint
 * is enough to bring them up to date.
 */
#include "foundation/uSkinEngine.h"

#include <QPainter>

namespace foundation {

namespace {

constexpr char DefaultSkinName[] = "Default";

} // namespace

void TSkinOptionEntry::Fill(int skinType, TColor color1, TColor color2, TColor color3, TColor color4)
{
    SkinType = skinType;
    Color1 = color1;
    Color2 = color2;
    Color3 = color3;
    Color4 = color4;
}

TSkinOptions::TSkinOptions(const QString &skinName)
    : SkinName(skinName)
{
}

// Both overloads check the range: a component or state outside the table, such as
// SkinComponentCount, throws std::out_of_range.
TSkinOptionCategory &TSkinOptions::Options(TSkinComponent component, TSkinState state)
{
    return FOptions.at(component).at(state);
}

const TSkinOptionCategory &TSkinOptions::Options(TSkinComponent component, TSkinState state) const
{
    return FOptions.at(component).at(state);
}

void TSkinOptions::CopyOptions(TSkinComponent from, TSkinComponent to)
{
    FOptions.at(to) = FOptions.at(from);
}

TSkinManager::TSkinManager()
{
    AddSkin(std::make_unique<TSkinOptions>(QString::fromLatin1(DefaultSkinName)));
    AddSkin(std::make_unique<TSkinOptions>(QStringLiteral("Windows Classic")));
    // Both skins were added while FCurrent was null, so no signal was sent; from here on FCurrent
    // is never null.
    FCurrent = find(QString::fromLatin1(DefaultSkinName));
}

void TSkinManager::AddSkin(std::unique_ptr<TSkinOptions> skin)
{
    // FillOptions may set SkinName, so it has to run before the names are compared.
    skin->FillOptions();
    // Asked before the move below, which destroys the old skin and leaves FCurrent dangling until
    // it is set again.
    const bool replacesCurrent = FCurrent && FCurrent->SkinName == skin->SkinName;
    for (auto &known : FSkins) {
        if (known->SkinName == skin->SkinName) {
            known = std::move(skin);
            if (replacesCurrent) {
                FCurrent = known.get();
                Q_EMIT SkinChanged();
            }
            return;
        }
    }
    FSkins.push_back(std::move(skin));
}

QStringList TSkinManager::SkinNames() const
{
    QStringList names;
    for (const auto &skin : FSkins)
        names << skin->SkinName;
    return names;
}

bool TSkinManager::SetSkin(const QString &name)
{
    const TSkinOptions *skin = find(name);
    const bool found = skin != nullptr;
    if (!found)
        skin = find(QString::fromLatin1(DefaultSkinName));
    // An unknown name while "Default" is current changes nothing: no signal is sent, and the
    // answer is still false.
    if (skin != FCurrent) {
        FCurrent = skin;
        Q_EMIT SkinChanged();
    }
    return found;
}

QString TSkinManager::CurrentSkinName() const
{
    return FCurrent->SkinName;
}

const TSkinOptions &TSkinManager::CurrentSkin() const
{
    return *FCurrent;
}

const TSkinOptions *TSkinManager::find(const QString &name) const
{
    for (const auto &skin : FSkins)
        if (skin->SkinName == name)
            return skin.get();
    return nullptr;
}

TSkinManager &SkinManager()
{
    static TSkinManager manager;
    return manager;
}

TSkinnedPanel::TSkinnedPanel(QWidget *parent)
    : QFrame(parent)
{
}

void TSkinnedPanel::SetColor(TColor color)
{
    FColor = color;
    update();
}

void TSkinnedPanel::SetTBXStyleBackground(bool paintsSkin)
{
    FTBXStyleBackground = paintsSkin;
    update();
}

void TSkinnedPanel::SetFontColor(TColor color)
{
    const QColor text = ColorToQColor(color);
    if (!text.isValid())
        return;
    QPalette palette = this->palette();
    // The Disabled group is left out, so disabled texts keep their own colour.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, text);
    setPalette(palette);
}

QColor TSkinnedPanel::BackgroundColor() const
{
    // The skin takes precedence over Color; a skin without a valid panel colour gives the
    // palette's window colour.
    if (FTBXStyleBackground) {
        const QColor skinBody = ColorToQColor(SkinManager().CurrentSkin().Options(skncPanel, sknsNormal).Body.Color1);
        return skinBody.isValid() ? skinBody : palette().color(QPalette::Window);
    }
    return ColorToQColor(FColor);
}

void TSkinnedPanel::paintEvent(QPaintEvent *event)
{
    const QColor background = BackgroundColor();
    if (background.isValid()) {
        QPainter painter(this);
        painter.fillRect(rect(), background);
    }
    // The frame is drawn last, or the fill would cover it.
    QFrame::paintEvent(event);
}

} // namespace foundation
