#include "game/ge_player.h"

#include "game/ge_cockpit.h"
#include "game/ge_param.h"
#include "game/ge_stat.h"

YORV_REGISTER_GAME_CLASS(TPlayerSettings)
YORV_REGISTER_GAME_CLASS(TPlayer)

void TPlayer::MakeChildren()
{
    NewGameNode<TGameObjectLink>("ship", this);
    NewGameNode<TGameCockpitComponent>("cockpit", this);
    NewGameNode<TGameObjectLink>("selected", this);
    NewGameNode<TGameObjectIntParam>("selfShipControl", this);
    NewGameNode<TGameObjectSubParam>("playerShipForsageOverheat", this)->SetValue(25.0f);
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

TPlayerShipBaseRegime* TPlayer::GetRegime(const char* place, const TClassRef& cls)
{
    TBaseGameObject* ship = getShip();
    TBaseGameObject* effects = ship ? ship->Find("effects") : nullptr;
    if (!effects) return nullptr;
    if (auto* regime = dynamic_cast<TPlayerShipBaseRegime*>(effects->Find(place))) return regime;
    return dynamic_cast<TPlayerShipBaseRegime*>(CreateGameNode(cls, place, effects));
}

TPlayerShipBaseRegime* TPlayer::SetRegime(const char* place, const TClassRef& cls)
{
    TBaseGameObject* ship = getShip();
    TBaseGameObject* effects = ship ? ship->Find("effects") : nullptr;
    auto* regime = effects ? dynamic_cast<TPlayerShipBaseRegime*>(effects->Find(place)) : nullptr;
    if (!regime || SameGameClass(regime->GameClass(), cls)) return regime;
    regime->Delete();
    return dynamic_cast<TPlayerShipBaseRegime*>(CreateGameNode(cls, place, effects));
}

TPlayerShipBaseRegime* TPlayer::getPShipRegime()
{
    return GetRegime("pshipRegime", TPlayerShipBaseRegime::StaticClass());
}

TPlayerShipBaseRegime* TPlayer::getPShipRegime2()
{
    return GetRegime("pshipRegime2", TPlayerShipStabilizationRegime::StaticClass());
}

TPlayerShipBaseRegime* TPlayer::getPShipRegimeAuto()
{
    return GetRegime("pshipRegimeAuto", TPlayerShipBaseRegime::StaticClass());
}

TPlayerShipBaseRegime* TPlayer::getPShipRegimeForsage()
{
    return GetRegime("pshipRegimeForsage", TPlayerShipBaseRegime::StaticClass());
}

TPlayerShipBaseRegime* TPlayer::setPShipRegime(const TClassRef& cls)
{
    return SetRegime("pshipRegime", cls);
}

TPlayerShipBaseRegime* TPlayer::setPShipRegime2(const TClassRef& cls)
{
    return SetRegime("pshipRegime2", cls);
}

TPlayerShipBaseRegime* TPlayer::setPShipRegimeAuto(const TClassRef& cls)
{
    return SetRegime("pshipRegimeAuto", cls);
}

TPlayerShipBaseRegime* TPlayer::setPShipRegimeForsage(const TClassRef& cls)
{
    TPlayerShipBaseRegime* automatic = getPShipRegimeAuto();
    if (automatic && SameGameClass(automatic->GameClass(), TPlayerShipStealthRegime::StaticClass()))
        return getPShipRegimeForsage();
    return SetRegime("pshipRegimeForsage", cls);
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
