#include "game/ge_player.h"

#include "game/ge_param.h"
#include "game/ge_stat.h"

YORV_REGISTER_GAME_CLASS(TPlayerSettings)
YORV_REGISTER_GAME_CLASS(TPlayer)
YORV_REGISTER_GAME_CLASS(TPlayerShipBaseRegime)

void TPlayer::MakeChildren()
{
    NewGameNode<TGameObjectLink>("ship", this);
    NewGameNode<TGameObjectLink>("selected", this);
    NewGameNode<TGameObjectIntParam>("selfShipControl", this);
    NewGameNode<TGameStatistics>("statistics", this);
}

void TPlayer::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TPlayer::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

namespace {
TBaseGameObject* LinkTarget(const TPlayer& player, const char* name)
{
    auto* link = dynamic_cast<TGameObjectLinkParam*>(const_cast<TPlayer&>(player).Find(name));
    return link ? dynamic_cast<TBaseGameObject*>(link->GetValue()) : nullptr;
}
}  // namespace

TBaseGameObject* TPlayer::getShip() const
{
    return LinkTarget(*this, "ship");
}

TBaseGameObject* TPlayer::getSelected() const
{
    return LinkTarget(*this, "selected");
}

int32_t TPlayer::SelfShipControl() const
{
    auto* value = dynamic_cast<TGameObjectIntParam*>(const_cast<TPlayer*>(this)->Find("selfShipControl"));
    return value ? value->GetValue() : 0;
}

TGameStatistics* TPlayer::Statistics() const
{
    return dynamic_cast<TGameStatistics*>(const_cast<TPlayer*>(this)->Find("statistics"));
}

TPlayerShipBaseRegime* TPlayer::getPShipRegime()
{
    TBaseGameObject* ship = getShip();
    TBaseGameObject* effects = ship ? ship->Find("effects") : nullptr;
    if (!effects) return nullptr;
    if (auto* regime = dynamic_cast<TPlayerShipBaseRegime*>(effects->Find("pshipRegime"))) return regime;
    return NewGameNode<TPlayerShipBaseRegime>("pshipRegime", effects);
}

TPlayer* GamePlayer()
{
    return dynamic_cast<TPlayer*>(GetRootList("player"));
}

TGameHudLinks& GameHudLinks()
{
    static TGameHudLinks links;
    return links;
}
