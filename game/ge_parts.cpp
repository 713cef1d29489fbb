/*
 * Lets Lua scripts drive progress through the campaign by way of one list object. Execute picks
 * the operation from an action name: loading a part runs its scene through Lua and then stores the
 * part's id on the player, while the two queries start from that stored id. The list itself does
 * not remember which part is current. The order of parts comes from their "partNumber" values, not
 * from their position in the list.
 */
#include "game/ge_parts.h"

#include <climits>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_nodevals.h"
#include "game/ge_param.h"
#include "game/ge_player.h"
#include "game/ge_script.h"

YORV_REGISTER_GAME_CLASS(TGamePart)
YORV_REGISTER_GAME_CLASS(TGamePartsList)

using namespace nodevals;

// The base node must exist before children are attached to it. LoadPart and NextPartId look up
// "sceneId" and "partNumber" by these exact strings, so a rename has to be made in both places.
void TGamePart::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    NewGameNode<TGameObjectStringParam>("sceneId", this);
    NewGameNode<TBaseGameObjectList>("locations", this);
    NewGameNode<TGameObjectIntParam>("partNumber", this);
    for (const char* text : {"interfaceId", "loadingInterface", "toBlackInterface"})
        NewGameNode<TGameObjectStringParam>(text, this);
}

void TGamePartsList::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    SetDefaultChildClass(&TGamePart::StaticClass());
}

// Sets the same default child class as Create, so the list gets it whichever of the two builds it.
// NextPartId skips children that are not TGamePart.
void TGamePartsList::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    SetDefaultChildClass(&TGamePart::StaticClass());
}

int TGamePartsList::Execute(lua_State* L)
{
    const std::string action = LuaArgStr(L, 2);
    if (action == "loadPart") {
        LoadPart(LuaArgStr(L, 3));
        return 0;
    }
    if (action == "getCurPartId" || action == "getNextPartId") {
        const std::string id = action == "getCurPartId" ? CurPartId() : NextPartId();
        LuaPushStr(L, id);
        return 1;
    }
    ReportError("TGamePartsList.Execute error: action- \"" + action + "\" не используется", "mhl");
    return 0;
}

void TGamePartsList::LoadPart(const std::string& id)
{
    TBaseGameObject* part = Get(id);
    if (!part) return;
    GameLuaCall("loadScene(...)", {TextOf(part, "sceneId"), std::string()},
                "TGamePartsList.Execute error: loadScene " + id);
    // With no player the scene call has still been made, but the id is not stored.
    if (TPlayer* player = GamePlayer()) SetTextOf(player, "curPartId", id);
}

std::string TGamePartsList::CurPartId() const
{
    TPlayer* player = GamePlayer();
    return player ? TextOf(player, "curPartId") : std::string();
}

std::string TGamePartsList::NextPartId()
{
    const std::string cur = CurPartId();
    TBaseGameObject* current = cur.empty() ? nullptr : Find(cur);
    const bool started = current != nullptr;
    // With parts numbered 1, 2 and 5 and part 2 current, only 5 passes the filter below. When the
    // stored id is empty or not found, started is false and the 0 is ignored, so the lowest number
    // wins, even a negative one.
    const int32_t after = started ? IntOf(current, "partNumber") : 0;
    TBaseGameObject* best = nullptr;
    int32_t it;
    FirstChild(it);
    TBaseGameObject* part = nullptr;
    while (NextChild(it, part)) {
        if (!CachedCast<TGamePart>(part)) continue;
        const int32_t number = IntOf(part, "partNumber");
        if (started && number <= after) continue;
        // Strictly smaller: the first found among equals stays.
        if (!best || number < IntOf(best, "partNumber")) best = part;
    }
    if (!best) {
        ReportError("TGamePartsList.getNextPart error: часть " + cur + " -ПОСЛЕДНЯЯ!!!", "mhl");
        return std::string();
    }
    return best->Name();
}
