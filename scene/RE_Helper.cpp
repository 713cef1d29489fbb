/*
 * Keeps named marker units, the helpers, in container units that hang under a parent unit, and
 * finds, places and removes them by name. A container attaches itself to its parent in InitBRU and
 * takes on the parent's world transform with the scale removed; adding a helper then makes a child
 * of the container and transforms it straight away. Look-ups go through the child list and compare
 * upper-cased keys, so setting a helper's name and its key together is what keeps it findable.
 * Removal renames the helper before the base release, which takes it out of reach of its old name
 * at once. The containers and helpers pass list rendering on to their children, and the container
 * makers are registered during static initialisation.
 */
#include "scene/RE_Helper.h"

#include <string>
#include <vector>

#include "core/Errors.h"
#include "platform/rtl.h"
#include "render/RE_FXServices.h"
#include "render/RE_Geometry.h"

namespace {

// A chain longer than this is a loop in the tree, not a tree.
constexpr int kMaxTreeDepth = 100000;

// The first helper child whose helper name matches, ignoring case.
bool FindHelperChild(const TBaseRenderUnit& container, const std::string& name, TBaseRenderUnit*& helper)
{
    helper = nullptr;
    // Upper-cased once here and once per helper name when it is set: the
    // look-up itself makes no strings.
    const std::string key = rtl::UpperCase(name);
    // With duplicate names the earliest child wins. Emptied slots and children of other types fail
    // the cast and are passed over.
    for (TBaseRenderUnit* child : container.ChildsBRU) {
        auto* h = dynamic_cast<HelperClass*>(child);
        if (h && h->GetHelperKey() == key) {
            helper = h;
            return true;
        }
    }
    return false;
}

// The parent's world matrix without its scale.
void UnscaledTransform(TBaseRenderUnit& container, const TD3DXMatrix* parentWorld)
{
    if (!parentWorld) {
        // The qualified call skips the containers' own SmartTransform override, which leads back
        // here and would recurse without end.
        container.TBaseRenderUnit::SmartTransform(nullptr);
        return;
    }
    // Works on a copy, so the parent's matrix keeps its scale. With the container at its parent's
    // origin, a helper at x = 3 under a parent scaled by 2 ends up 3 units away, not 6.
    TD3DXMatrix m = *parentWorld;
    // A zero column stays zero: a unit scaled to nothing puts its helpers
    // at its origin, never at NaN.
    MatrixNormalizeAxes(m);
    container.TBaseRenderUnit::SmartTransform(&m);
}

// Passes the call on without listing the unit itself. The count is taken once, so children added
// meanwhile wait for the next call, while the second bound stops the loop if the list shrinks.
// Indexing stays valid if the vector reallocates, where an iterator would not.
void ListChildren(TBaseRenderUnit& unit, int16_t layer, uint16_t pass)
{
    const size_t n = unit.ChildsBRU.size();
    for (size_t i = 0; i < n && i < unit.ChildsBRU.size(); ++i)
        if (TBaseRenderUnit* child = unit.ChildsBRU[i]) child->RenderInList(layer, pass);
}

std::string NotFoundText(const char* method, const std::string& container, const std::string& name)
{
    return std::string(method) + ": helper not found in container: \"" + container + "\", helpername: \"" + name + "\"";
}

// Adds a made helper to the container and gives it its world position at once.
void Place(TBaseRenderUnit& container, TBaseRenderUnit& helper)
{
    container.AddChild(&helper);
    helper.SmartTransform(&container.GetWorldMatrix());
}

TBaseRenderUnit* MakeHelpers(TBaseRenderUnit* unit)
{
    return HelpersContainerClass::Class().Init(unit);
}

TBaseRenderUnit* MakeUHelpers(TBaseRenderUnit* unit)
{
    return UHelpersContainerClass::Class().Init(unit);
}

// The initialiser exists for its side effect: it registers the makers before any explicit call.
// Calling the installer again just stores the same two pointers.
const bool kMakersInstalled = [] {
    RE_InstallHelperMakers();
    return true;
}();

}  // namespace

void RE_InstallHelperMakers()
{
    BRUHelperMakers().Helpers = &MakeHelpers;
    BRUHelperMakers().UHelpers = &MakeUHelpers;
}

// --- HelpersContainerClass -------------------------------------------------------------

void HelpersContainerClass::SmartTransform(const TD3DXMatrix* parentWorld)
{
    UnscaledTransform(*this, parentWorld);
}

void HelpersContainerClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    SetName((parent ? parent->GetName() : std::string()) + ".HC_" + GetHex());
    _Set(BRU_DONTCREATECOPY);
    if (!parent) return;
    // The container adds itself here, so its maker must not add it again; helpers differ, being
    // added by Place after they are set up.
    parent->AddChild(this);
    SmartTransform(&parent->GetWorldMatrix());
    Link(parent);
}

void HelpersContainerClass::RenderInList(int16_t layer, uint16_t pass)
{
    ListChildren(*this, layer, pass);
}

TBaseRenderUnit* HelpersContainerClass::AddHelper(const std::string& name, const TD3DXVector3& position)
{
    auto* helper = static_cast<HelperClass*>(HelperClass::Class().Init(this));
    helper->SetPosition(position);
    // The unit name gets the hex suffix, while the helper name stays plain because GetHelper
    // matches on that one: "gun" is found as "gun", not as "gun_" plus the hex.
    helper->SetName(name + "_" + helper->GetHex());
    helper->SetHelperName(name);
    Place(*this, *helper);
    return helper;
}

void HelpersContainerClass::AddHelpersFromCM(const TCMTreeRef& tree)
{
    if (!tree) return;
    for (const auto& record : tree->Helpers) {
        TBaseRenderUnit* helper = AddHelper(record->Name, record->Position);
        // The record's name also ties the helper to its key animation in the same tree. Records
        // sharing a name each get a helper, though a look-up by name answers with the first.
        helper->AttachKeyAnimation(tree, record->Name);
    }
}

bool HelpersContainerClass::GetHelper(const std::string& name, TBaseRenderUnit*& helper)
{
    return FindHelperChild(*this, name, helper);
}

void HelpersContainerClass::GetWHelper(const std::string& name, TD3DXVector3& position)
{
    TBaseRenderUnit* helper = nullptr;
    // On a miss the error is reported and position keeps the caller's value, so the caller can't
    // tell failure from the result alone.
    if (!GetHelper(name, helper)) {
        ReportError(NotFoundText("HelpersContainerClass.GetWHelper", GetName(), name), "mhl");
        return;
    }
    helper->GetPosition(position);
}

void HelpersContainerClass::RemoveHelper(const std::string& name)
{
    TBaseRenderUnit* helper = nullptr;
    if (!GetHelper(name, helper)) {
        ReportError("HelpersContainerClass.RemoveHelper: not GetHelper(_func,helper): " + name, "mhl");
        return;
    }
    helper->ReleaseSelf();
}

void HelpersContainerClass::ShowHelperLamps(float size)
{
    // Walks a copy of the child list, so changes to the live list can't disturb the loop. Skipped
    // slots still use up their number: with slot 1 empty, the lamps are "hl0" and "hl2".
    const std::vector<TBaseRenderUnit*> helpers = ChildsBRU;
    for (size_t i = 0; i < helpers.size(); ++i) {
        TBaseRenderUnit* helper = helpers[i];
        if (!helper || helper->_Is(BRU_DEAD)) continue;
        TBaseRenderUnit* lamp = helper->AddLamp("hl" + std::to_string(i), {}, 10);
        void* p = nullptr;
        if (lamp && lamp->QueryInterface(IID_ISize, &p) && p) static_cast<ISize*>(p)->SetSize(size);
    }
}

// --- UHelpersContainerClass -----------------------------------------------------------

void UHelpersContainerClass::SmartTransform(const TD3DXMatrix* parentWorld)
{
    UnscaledTransform(*this, parentWorld);
}

void UHelpersContainerClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    SetName((parent ? parent->GetName() : std::string()) + ".uhelpers_container_" + GetHex());
    _Set(BRU_DONTCREATECOPY);
    if (!parent) return;
    parent->AddChild(this);
    Link(parent);
}

void UHelpersContainerClass::RenderInList(int16_t layer, uint16_t pass)
{
    ListChildren(*this, layer, pass);
}

TBaseRenderUnit* UHelpersContainerClass::AddUHelper(const std::string& name, const TD3DXVector3& position,
                                                    float radius)
{
    auto* helper = static_cast<UniHelperClass*>(UniHelperClass::Class().Init(this));
    helper->SetPosition(position);
    helper->SetName(name);
    // Here the unit name and the helper name are the same, with no hex suffix, unlike in
    // AddHelper.
    helper->SetHelperName(name);
    helper->SetHelperRadius(radius);
    Place(*this, *helper);
    return helper;
}

void UHelpersContainerClass::AddUHelpersFromCM(const TCMTreeRef& tree)
{
    if (!tree) return;
    for (const CMUniversalHelperStruct& record : tree->UniversalHelpers) {
        TBaseRenderUnit* helper = AddUHelper(record.Name, record.Position, record.Radius);
        // The record's whole matrix; the world matrix follows with the next pass.
        helper->SetLocalMatrix(record.Matrix);
    }
}

bool UHelpersContainerClass::GetUHelper(const std::string& name, TBaseRenderUnit*& helper)
{
    return FindHelperChild(*this, name, helper);
}

bool UHelpersContainerClass::GetUHelperByIndex(int32_t index, TBaseRenderUnit*& helper)
{
    // The index counts slots of the child list, emptied ones included, so it is not a count of
    // live helpers.
    helper = nullptr;
    if (ChildsBRU.empty()) return false;
    // A negative index would read before the list.
    if (index < 0 || static_cast<size_t>(index) >= ChildsBRU.size()) return false;
    helper = ChildsBRU[static_cast<size_t>(index)];
    // A slot emptied by the clean-up holds no helper to answer.
    return helper != nullptr;
}

bool UHelpersContainerClass::HasUHelper(TBaseRenderUnit*& helper)
{
    // Compares addresses only and never reads through the pointer handed in. If it is not a child
    // here, the caller's pointer is set to null.
    if (helper)
        for (TBaseRenderUnit* child : ChildsBRU)
            if (child == helper) return true;
    helper = nullptr;
    return false;
}

void UHelpersContainerClass::GetWUHelper(const std::string& name, TD3DXVector3& position)
{
    TBaseRenderUnit* helper = nullptr;
    if (!GetUHelper(name, helper)) {
        ReportError(NotFoundText("UHelpersContainerClass.GetWUHelper", GetName(), name), "mhl");
        return;
    }
    helper->GetPosition(position);
}

void UHelpersContainerClass::RemoveUHelper(const std::string& name)
{
    TBaseRenderUnit* helper = nullptr;
    if (!GetUHelper(name, helper)) {
        ReportError("UHelpersContainerClass.RemoveUHelper: not GetUHelper(_func,uhelper): " + name, "mhl");
        return;
    }
    helper->ReleaseSelf();
}

void UHelpersContainerClass::RemoveUHelperObject(TBaseRenderUnit* helper)
{
    // Only one of ours: releasing any unit handed in would kill units of
    // other trees.
    if (HasUHelper(helper)) helper->ReleaseSelf();
}

// --- HelperClass -------------------------------------------------------------------------

void HelperClass::SetHelperName(const std::string& name)
{
    HelperName_ = name;
    // The key must change with the name, since look-ups compare only the key.
    HelperKey_ = rtl::UpperCase(name);
}

void HelperClass::ReleaseSelf()
{
    // Releasing "gun" turns its name into "_deletedgun", so a look-up for "gun" misses it even
    // while it is still in the child list, and a new helper can take the name.
    SetHelperName("_deleted" + HelperName_);
    TBaseRenderUnit::ReleaseSelf();
}

TBaseRenderUnit* HelperClass::CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent)
{
    TBaseRenderUnit* copy = TBaseRenderUnit::CreateCopy(cls, parent);
    // Gives the copy the same helper name and key, so it answers to the same look-up in its own
    // container. The cast also covers a null copy.
    if (auto* h = dynamic_cast<HelperClass*>(copy)) h->SetHelperName(HelperName_);
    return copy;
}

void HelperClass::GetScreenPos(TD3DXVector3& out)
{
    // Must come first, so that the base reads refreshed screen data.
    UpdateScreenData();
    TBaseRenderUnit::GetScreenPos(out);
}

bool HelperClass::GetParentShip(TBaseRenderUnit*& ship)
{
    ship = nullptr;
    int depth = 0;
    // Starts at the parent, so the helper itself is never the answer, and the nearest ship up the
    // chain wins.
    for (TBaseRenderUnit* u = GetParent(); u; u = u->GetParent()) {
        if (++depth > kMaxTreeDepth) {
            ReportError("HelperClass.GetParentShip AV: " + GetName(), "mhl");
            return false;
        }
        if (u->_Is(BRU_SHIP)) {
            ship = u;
            return true;
        }
    }
    return false;
}

bool HelperClass::GetBPU(TEngineObject*& out)
{
    out = nullptr;
    TBaseRenderUnit* ship = nullptr;
    // A helper answers with its ship's object; outside a ship, out stays null.
    if (!GetParentShip(ship)) return false;
    return ship->GetBPU(out);
}

void HelperClass::RenderInList(int16_t layer, uint16_t pass)
{
    ListChildren(*this, layer, pass);
}

// --- UniHelperClass ----------------------------------------------------------------------

void UniHelperClass::GetBounds(TD3DXVector3* localCentre, TD3DXVector3* worldCentre, float* radius)
{
    // The stored radius is put back after the base call, so nothing the base does to Radius_
    // lasts. The base gets null for the radius and the caller is given the kept value.
    const float kept = Radius_;
    TBaseRenderUnit::GetBounds(localCentre, worldCentre, nullptr);
    Radius_ = kept;
    if (radius) *radius = Radius_;
}
