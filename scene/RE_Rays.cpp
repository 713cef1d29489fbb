/*
 * Named groups of ray units for one owner, and the build step that makes a ray cannon in a slot.
 * RayOpsClass finds its groups by a linear, case-insensitive name search and passes each ray on to
 * its RayGroupClass. Both keep plain pointers and rely on links: when a linked object ends,
 * Message clears or drops the pointer. A group must be added before rays can go into it or be
 * switched.
 */
#include "scene/RE_Rays.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "platform/rtl.h"
#include "render/RE_CMTree.h"
#include "render/RE_MeshTable.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_UnitLoad.h"
#include "scene/RE_Cannon.h"
#include "scene/RE_Ship.h"

// --- RayOpsClass ---------------------------------------------------------------------------

RayOpsClass::RayOpsClass(TEngineObject* owner) : Owner_(owner)
{
    if (Owner_) Link(Owner_);
}

void RayOpsClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
        if (sender == Owner_) {
            // The pointer is cleared first, so nothing done during the release can reach the dead
            // owner. InDestroyList keeps an object already on its way out from being released
            // twice.
            Owner_ = nullptr;
            if (!InDestroyList()) Release();
        } else {
            // Only addresses are compared, so the ending group is not read here.
            std::erase_if(Groups_, [sender](RayGroupClass* g) { return static_cast<TEngineObject*>(g) == sender; });
        }
    }
    TEngineObject::Message(sender, msg, param);
}

void RayOpsClass::Free()
{
    Groups_.clear();
    Owner_ = nullptr;
    TEngineObject::Free();
}

RayGroupClass* RayOpsClass::GetGroup(const std::string& name) const
{
    for (RayGroupClass* g : Groups_)
        if (rtl::SameText(g->GetName(), name)) return g;
    return nullptr;
}

void RayOpsClass::AddGroup(const std::string& group)
{
    if (GetGroup(group)) {
        ReportError("RayOpsClass.AddGroup: GetGroup(" + group + ",g): group already exists", "mhl");
        return;
    }
    // The group links itself to these operations in its constructor, so only the pointer is stored
    // here.
    Groups_.push_back(new RayGroupClass(this, group));
}

void RayOpsClass::AddRay(const std::string& group, TBaseRenderUnit* ray)
{
    RayGroupClass* g = GetGroup(group);
    if (!g) {
        ReportError("RayOpsClass.AddRay: not GetGroup(" + group + ")", "mhl");
        return;
    }
    g->Add(ray);
}

void RayOpsClass::EnableRay(const std::string& group, bool on)
{
    RayGroupClass* g = GetGroup(group);
    if (!g) {
        ReportError("RayOpsClass.EnableRay: not GetGroup(" + group + ",g)", "mhl");
        return;
    }
    // A ray cannon draws nothing itself; its beam parts are its children,
    // and each unit is drawn on its own visibility.
    for (TBaseRenderUnit* ray : g->GetRays()) ray->SetVisibleRecursive(on);
}

// --- RayGroupClass -------------------------------------------------------------------------

RayGroupClass::RayGroupClass(RayOpsClass* ops, const std::string& name) : Ops_(ops), Name_(name)
{
    if (Ops_) Link(Ops_);
}

void RayGroupClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender) {
        if (sender == Ops_) {
            Ops_ = nullptr;
            if (!InDestroyList()) Release();
        } else {
            // A ray freed elsewhere leaves the list here; otherwise EnableRay would later walk
            // over a dangling pointer.
            std::erase_if(Rays_, [sender](TBaseRenderUnit* r) { return static_cast<TEngineObject*>(r) == sender; });
        }
    }
    TEngineObject::Message(sender, msg, param);
}

void RayGroupClass::Free()
{
    Rays_.clear();
    Ops_ = nullptr;
    TEngineObject::Free();
}

void RayGroupClass::Add(TBaseRenderUnit* ray)
{
    // A null or repeated ray is ignored silently, so a ray is listed and linked once per group
    // however often it is added.
    if (!ray || std::find(Rays_.begin(), Rays_.end(), ray) != Rays_.end()) return;
    Rays_.push_back(ray);
    Link(ray);
}

// --- Ray cannons ---------------------------------------------------------------------------

TBaseRenderUnit* ShipRayCannonStep(const TShipBuildContext&, TBaseRenderUnit* slot, const std::string& ray,
                                   const std::string& meshName)
{
    if (!slot) return nullptr;
    auto* cannon = static_cast<CannonClass*>(CannonClass::Class().Init(nullptr));
    // The name joins the ray text and the object's hex text, so cannons built from the same ray
    // string can be told apart.
    cannon->SetName(ray + ".CannonClass_" + cannon->GetHex());
    if (cannon->LoadRayModel(meshName, ray) != 1) {
        // The cannon is not attached yet, so a failed load must be undone here: Free follows only
        // when DiscardBRU agrees. The caller gets nullptr and adds no ray.
        if (cannon->DiscardBRU()) cannon->Free();
        return nullptr;
    }
    slot->Attach(cannon);
    return cannon;
}
