/*
 * Turns one unit's fog settings into tagged render-state entries held by a states manager, instead
 * of calling the device itself. Settings come from script or from the stepping methods, and Enable
 * writes them all out again, so a changed field has no effect until it runs. The manager and the
 * owner are linked objects that may end first: losing the manager releases the fog, while losing
 * the owner only empties the name used in messages.
 */
#include "render/RE_Fog.h"

#include <bit>
#include <cstdio>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "render/RE_BaseRenderUnit.h"

using namespace gfx;

// The starting density's bit pattern is about 0.00006, above the 0.00001 that FogLoadFromLua asks
// for before it enables fog.
FogClass::FogClass(IRenderStatesInterface* states, TEngineObject* owner)
    : Density(std::bit_cast<float>(0x387BA882u)), States_(states), StatesObject_(dynamic_cast<TEngineObject*>(states)),
      Owner_(owner)
{
    // Without a manager the owner is not linked either, and Enable and Disable do nothing.
    if (!States_) {
        ReportError("FogClass.Init: _fRSManager = nil", "mhl");
        return;
    }
    if (StatesObject_) Link(StatesObject_);
    if (Owner_) {
        Link(Owner_);
        void* name = nullptr;
        if (Owner_->QueryInterface(IID_INameInterface, &name)) OwnerName_ = static_cast<INameInterface*>(name);
    }
}

bool FogClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IFogOperationsInterface) {
        *out = static_cast<IFogOperationsInterface*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void FogClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
        if (StatesObject_ && sender == StatesObject_) {
            States_ = nullptr;
            StatesObject_ = nullptr;
            // Already queued this frame: a second Release is a fatal report.
            if (!InDestroyList()) Release();
        } else if (Owner_ && sender == Owner_) {
            Owner_ = nullptr;
            // This points into the owner, so it must be cleared together with it.
            OwnerName_ = nullptr;
        }
    }
    TEngineObject::Message(sender, msg, param);
}

std::string FogClass::OwnerName() const
{
    return OwnerName_ ? OwnerName_->GetName() : std::string();
}

void FogClass::Enable()
{
    // The manager is gone (this component is on its way out): nothing to write to.
    if (!States_) return;
    const std::string tag = FogTag();
    // Old entries go first, so repeated calls replace this fog's set states instead of piling them
    // up.
    States_->RemoveSetStatesByTag(tag);
    States_->RemoveRestoreStatesByTag(tag);
    States_->AddSetState(D3DRS_FOGENABLE, RS_TRUE, tag);
    States_->AddSetState(D3DRS_FOGCOLOR, FogColor, tag);
    States_->AddSetState(D3DRS_FOGVERTEXMODE, FogMode, tag);
    States_->AddSetState(D3DRS_FOGTABLEMODE, D3DFOG_NONE, tag);
    // Render states carry 32-bit integers, so floats travel as their bits: 1.0 goes as 0x3F800000,
    // not as 1.
    States_->AddSetState(D3DRS_FOGSTART, std::bit_cast<uint32_t>(DistStart), tag);
    States_->AddSetState(D3DRS_FOGEND, std::bit_cast<uint32_t>(DistEnd), tag);
    States_->AddSetState(D3DRS_FOGDENSITY, std::bit_cast<uint32_t>(Density), tag);
    // One entry under the shared tag, however often any fog is enabled.
    States_->AddRestoreState(D3DRS_FOGENABLE, 0, "fog");
}

void FogClass::Disable()
{
    if (!States_) return;
    const std::string tag = FogTag();
    States_->RemoveSetStatesByTag(tag);
    States_->RemoveRestoreStatesByTag(tag);
}

void FogClass::NextMode()
{
    switch (FogMode) {
    case D3DFOG_NONE: FogMode = D3DFOG_LINEAR; break;
    case D3DFOG_LINEAR: FogMode = D3DFOG_EXP; break;
    case D3DFOG_EXP: FogMode = D3DFOG_EXP2; break;
    case D3DFOG_EXP2: FogMode = D3DFOG_NONE; break;
    default: break;
    }
    // Runs for D3DFOG_NONE too: fog then stays enabled as a state, with no formula chosen.
    Enable();
}

void FogClass::AddDensity(float x)
{
    Density += x;
    // This also turns the fog back on if it was disabled before.
    Enable();
}

void FogClass::AddEnd(float x)
{
    DistEnd += x;
    Disable();
    Enable();
}

void FogClass::FogLoadFromLua(const std::string& model, const std::string& key)
{
    // Both names are data: quoted, they can never become code.
    const std::string table = "mesh[" + LuaQuote(model) + "][" + LuaQuote(key) + "]";
    // An empty table leaves the fog as it was; fields missing from a filled one keep their current
    // values.
    if (LuaEvalStr("length(" + table + ")") == "0") return;
    if (LuaEvalStr(table + ".fogEnable") == "0") {
        Disable();
        return;
    }
    const std::string context = "FogClass.FogLoadFromLua: " + OwnerName();
    const std::string dist = LuaEvalStr(table + ".fogDist");
    if (!dist.empty()) DistEnd = float(ads2f(dist, context + ", DistEnd"));
    const std::string mode = LuaEvalStr(table + ".fogMode");
    if (!mode.empty()) {
        if (mode == "exp")
            FogMode = D3DFOG_EXP;
        else if (mode == "exp2")
            FogMode = D3DFOG_EXP2;
        else if (mode == "linear")
            FogMode = D3DFOG_LINEAR;
        else if (mode == "none")
            FogMode = D3DFOG_NONE;
        else {
            ReportError(context + ", FogType", "mhl");
            // DistEnd may have changed by now, but no entry is rewritten.
            return;
        }
    }
    const std::string density = LuaEvalStr(table + ".fogDensity");
    if (!density.empty()) Density = float(ads2f(density, context + ", fogDensity"));
    const std::string colour = LuaEvalStr(table + ".fogColor");
    // The "$" is the Pascal-style hex mark: script text FF8000 is passed on as $FF8000.
    if (!colour.empty()) FogColor = uint32_t(ads2i("$" + colour, context + ", fogColor"));
    // A smaller density skips Enable in linear mode too, and entries queued earlier stay.
    if (double(Density) > 0.00001) Enable();
}

void FogClass::Dump()
{
    // Eight hex digits and the terminating zero.
    char colour[9];
    std::snprintf(colour, sizeof colour, "%08X", FogColor);
    WriteLog("FogType: " + std::to_string(FogMode) + ", Color: " + colour + ", DistStart: " + FloatToStrSci(DistStart) +
             ", DistEnd: " + FloatToStrSci(DistEnd) + ", Density: " + FloatToStrSci(Density) + ", obj: " + OwnerName());
}

IFogOperationsInterface* RE_MakeUnitFog(TBaseRenderUnit* carrier, IRenderStatesInterface* states)
{
    return new FogClass(states, carrier);
}
