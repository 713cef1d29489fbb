/*
 * Carries out one script command on one spawned effect: the handle text is turned into a live
 * unit, and the unit's exact class decides who reads the command. Portals and lasers take their
 * own commands, KillEffect is tried for other classes, and the script gets no result back even
 * when a fault is reported.
 */
#include "fx/FX_ModifyEffect.h"

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Library.h"
#include "platform/rtl.h"
#include "render/RE_Buffers.h"
#include "render/RE_TEngine.h"

namespace {

// The live unit of a handle text; template parts are no effect a script may
// drive (killing one would break every later spawn of it).
TBaseRenderUnit* LiveUnit(int32_t id)
{
    auto* unit = id ? FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(id)) : nullptr;
    // Dead, undefined and template units count as not found, so the caller reports them like an
    // unknown handle.
    if (!unit || unit->_Is(BRU_DEAD | BRU_UNDEFINED) || FXInsideTemplate(unit)) return nullptr;
    return unit;
}

void ModifyPortal(FXPortalClass* portal, lua_State* L, const std::string& command, const std::string& target)
{
    std::string line = "engine_ModifyVEffect: ";
    for (int i = 1; i <= LuaArgCount(L); ++i) line += LuaArgStr(L, i) + ", ";
    LogProvider().GetLog()->AddLine(line);
    // Raises a request flag and nothing more; the portal is not released here.
    if (rtl::SameText(command, "close")) {
        portal->SetStateFlags(PORTAL_CLOSEREQUEST);
        return;
    }
    if (!rtl::SameText(command, "addchild")) return;
    TBaseRenderUnit* unit = TEngine ? TEngine->FindChildByStrID(target) : nullptr;
    if (!unit || unit->_Is(BRU_DEAD)) {
        ReportError("engine_ModifyVEffect: not TEngine.FindChildByStrID(" + target + ")", "mhl");
        return;
    }
    TEngineObject* bpu = nullptr;
    if (!unit->GetBPU(bpu) || !bpu) {
        ReportError("engine_ModifyVEffect: not bru2.GetBPU(BaseAIUnit)", "mhl");
        return;
    }
    // A unit above the portal taken as its child would make the tree a loop.
    if (unit->ContainsBRU(portal)) {
        ReportError("engine_ModifyVEffect: " + target + " holds the portal", "mhl");
        return;
    }
    portal->AdoptChild(unit, TEngine);
}

void ModifyLaser(FXLaserClass* laser, const std::string& command, const std::string& target)
{
    const bool start = rtl::SameText(command, "AddStartPointFX");
    if (!start && !rtl::SameText(command, "AddEndPointFX") && !rtl::SameText(command, "AddTargetFX")) return;
    // LiveUnit is not used, because it turns templates away and the burst to be copied may be one.
    // The text is read as written, without the "$" that is put before the effect's own handle.
    TBaseRenderUnit* burst = FindObjectByHandleAs<TBaseRenderUnit>(
        static_cast<uint32_t>(ads2i(target, "engine_ModifyVEffect: bru2:=ads2i")));
    if (!burst || !IsExactClass(burst, FXBurstClass::Class())) {
        ReportError("engine_ModifyVEffect: str[3]<>\"burst\"", "mhl");
        return;
    }
    if (!TEngine) return;
    FXDescrStruct d;
    d.Value1 = 0;
    d.Value2 = 0;
    d.Position = start ? laser->GetStartPoint() : laser->GetEndPoint();
    // The burst owns the source it is given: it gets its own copy of the
    // laser's, which also goes when the laser goes.
    auto* source = dynamic_cast<IClonable*>(start ? laser->GetStartPosition() : laser->GetEndPosition());
    // Without a source that can be cloned the burst has just the fixed point in d.Position, read
    // at the time of this call.
    d.BurstInitiator = source ? source->Clone(laser) : nullptr;
    d.SourceUnit = d.BurstInitiator;
    TBaseRenderUnit* copy = TEngine->SpawnEffect(burst, &d);
    if (copy) copy->SetName(copy->GetHex());
}

}  // namespace

int engine_ModifyVEffect(lua_State* L)
{
    const std::string name = LuaArgStr(L, 1);
    const std::string command = LuaArgStr(L, 2);
    const std::string target = LuaArgStr(L, 3);
    TBaseRenderUnit* effect = LiveUnit(ads2i("$" + name, "engine_ModifyVEffect: read first parameter: " + name));
    if (!effect) {
        ReportError("engine_ModifyVEffect: " + name + " not found", "mhl");
        return 0;
    }
    // The class must match exactly, so a class derived from the portal or the laser goes on to the
    // KillEffect test, while a portal or laser itself does not reach it.
    if (IsExactClass(effect, FXPortalClass::Class())) {
        ModifyPortal(static_cast<FXPortalClass*>(effect), L, command, target);
    } else if (IsExactClass(effect, FXLaserClass::Class())) {
        ModifyLaser(static_cast<FXLaserClass*>(effect), command, target);
    } else if (rtl::SameText(command, "KillEffect")) {
        effect->ReleaseSelf();
    } else {
        ReportError(std::string("engine_ModifyVEffect: undefined bru.ClassType: ") + effect->ClassName(), "mhl");
    }
    // Lua takes this as the number of results.
    return 0;
}
