/*
 * Builds named preview scenes for the interface and hands each out as a list index. A request by
 * name first searches the live units; only when none matches are a unit, a root viewport record
 * and a camera made and a figure loaded for the wanted kind, and both paths end by placing the
 * rectangle and setting visibility. Units are held by handle id and resolved again on each use,
 * whereas cameras belong to the list and last until its destructor. Slots are only appended, so an
 * index stays valid after its unit has gone. TEngine and RootViewports must exist before a new
 * entry can be made.
 */
#include "interface/IE_ViewPortList.h"

#include <stdexcept>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "platform/rtl.h"
#include "physics/CA_Camera.h"
#include "render/RE_MultiroleBRU.h"
#include "render/RE_TEngine.h"
#include "render/RE_Viewport.h"
#include "scene/RE_MorphedAnimatedObj.h"
#include "scene/RE_Preview.h"

TViewPortList* ViewPortList = nullptr;

namespace {

constexpr float PreviewFov = 75.0f;
const TViewPortRect PreloadRect{1, 1, 2, 2};

void ApplyRect(int32_t key, const TViewPortRect& r)
{
    // Edges become a position and a size: PreloadRect {1, 1, 2, 2} goes to the root as left 1, top
    // 1, width 1, height 1.
    if (RootViewports) RootViewports->SetViewportRect(key, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

void Place(MultiroleBRUClass* unit, const TViewPortRect& rect, bool show)
{
    // Lets callers pass the result of UnitAt without checking it.
    if (!unit) return;
    ApplyRect(unit->GetViewportID(), rect);
    unit->SetVisibleRecursive(show);
}

// Gives each stage its own label inside the outer guard, so a report tells how far SetViewPort
// got. The bodies write to the caller's locals by reference, and the next step reads them.
template <class F>
void Step(const char* step, F&& body)
{
    GuardedAs(std::string("TViewPortList.SetViewPort: ") + step, body);
}

}  // namespace

// The same text is put before "Head" and "Item" when a figure is loaded and searched for in
// ReleaseViewports, so both uses must stay in agreement.
std::string TViewPortList::Prefix(int32_t objectKind)
{
    if (objectKind == ObjectSelf) return "vpSelf_";
    if (objectKind == ObjectExt) return "vpExt_";
    return "";
}

TViewPortList::~TViewPortList()
{
    ReleaseViewports(ObjectSelf);
    ReleaseViewports(ObjectExt);
    // Covers every entry, also those whose unit went long ago, because the camera does not go with
    // the unit. The root's record is cleared only while it still holds this very camera.
    for (TEntry& e : Units_) {
        if (!e.Camera) continue;
        // The root's record must not keep a camera that is gone: a released
        // unit still asks its viewport's camera when it is discarded.
        if (RootViewports && RootViewports->GetViewportCamera(e.Key) == e.Camera)
            RootViewports->SetCamera(e.Key, nullptr);
        e.Camera->Free();
        e.Camera = nullptr;
    }
}

MultiroleBRUClass* TViewPortList::UnitAt(int32_t index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    auto* unit = FindObjectByHandleAs<MultiroleBRUClass>(Units_[size_t(index)].Unit);
    // A released unit is as good as gone: the next clean-up frees it.
    if (!unit || unit->_Is(BRU_DEAD | BRU_UNDEFINED)) return nullptr;
    return unit;
}

// Still answers for a slot whose unit is gone. The list keeps ownership, so callers must not free
// the result.
CameraClass* TViewPortList::GetCamera(int32_t index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return Units_[size_t(index)].Camera;
}

// Both words are matched exactly, case included, and checked before anything is made, so a wrong
// word leaves the list unchanged.
void TViewPortList::PreloadMesh(const std::string& name, const std::string& object, const std::string& cls)
{
    int32_t objectKind = 0;
    if (object == "self")
        objectKind = ObjectSelf;
    else if (object == "ext")
        objectKind = ObjectExt;
    else {
        ReportError("procedure TViewPortList.PreloadMesh fault: wrong param _Object: " + object, "mhl");
        return;
    }
    int32_t kind = 0;
    if (cls == "head")
        kind = KindHead;
    else if (cls == "item")
        kind = KindItem;
    else if (cls == "ship")
        kind = KindShip;
    else if (cls == "video")
        kind = KindVideo;
    else {
        ReportError("procedure TViewPortList.PreloadMesh fault: wrong param _Class: " + cls, "mhl");
        return;
    }
    // With show false the figure is loaded but not played. A later SetViewPort with this name
    // finds the entry instead of loading again.
    SetViewPort(name, PreloadRect, true, kind, objectKind, false);
}

// For a name already listed, loop, kind and objectKind are ignored: only the rectangle and
// visibility are applied.
int32_t TViewPortList::SetViewPort(const std::string& name, const TViewPortRect& rect, bool loop, int32_t kind,
                                   int32_t objectKind, bool show)
{
    int32_t index = -1;
    GuardedAs("TViewPortList.SetViewPort: " + name, [&] {
        const std::string prefix = Prefix(objectKind);
        Step("(1)", [&] { index = FindByName(name); });
        MultiroleBRUClass* unit = nullptr;
        if (index < 0) {
            TEntry entry;
            int32_t key = 0;
            Step("(2)", [&] {
                if (!TEngine || !RootViewports) throw std::runtime_error("no root render unit");
                unit = static_cast<MultiroleBRUClass*>(MultiroleBRUClass::Class().Init(TEngine));
                TEngine->AddChild(unit);
                key = RootViewports->AddViewport(nullptr, nullptr);
                unit->SetViewportRole(key, 0);
                // This is the name FindByName compares on later calls.
                unit->SetName(name);
                entry.Unit = unit->Handle();
                entry.Key = key;
                // The key is added to the camera's name: "pilot" with key 3 gives "pilot_3".
                entry.Camera = new CameraClass(name + "_" + rtl::IntToStr(key));
                entry.Camera->EnableZoom(true);
            });
            // Listed before the figure loads, so a later fault cannot lose the camera.
            const int32_t slot = Count();
            Units_.push_back(entry);
            CameraClass* camera = entry.Camera;
            // The item and ship branches share this; the head branch does the same two calls as
            // separately labelled steps. In each case the camera is in the root's record before
            // the figure is built.
            auto giveCamera = [&] {
                camera->SetFOV(PreviewFov);
                RootViewports->SetCamera(key, camera);
            };
            if (kind == KindHead) {
                Step("(3.1)", [&] { camera->SetFOV(PreviewFov); });
                Step("(3.2)", [&] { RootViewports->SetCamera(key, camera); });
                TMorphedAnimatedObjClass* head = nullptr;
                Step("(3.3)", [&] { head = AddHead(unit, name, prefix + "Head", "", key); });
                if (show && head) {
                    Step("(3.4)", [&] { head->Play(0); });
                    Step("(3.5)", [&] { head->SetLoop(loop); });
                }
            } else if (kind == KindItem) {
                Step("(4)", [&] {
                    giveCamera();
                    TMorphedAnimatedObjClass* item = AddItemPreview(unit, name, prefix + "Item", "", key);
                    if (show && item) {
                        item->Play(0);
                        item->SetLoop(true);  // items always loop, whatever the caller asked
                    }
                });
            } else if (kind == KindShip) {
                Step("(5)", [&] {
                    giveCamera();
                    BuildShipPreview(unit, name, key);
                });
            }
            Step("(6)", [&] { index = slot; });
        } else {
            Step("(7)", [&] { unit = UnitAt(index); });
        }
        Step("(8)", [&] { Place(unit, rect, show); });
    });
    return index;
}

// Gives the lowest matching index. Dead slots are skipped, so a name whose unit was released gets
// a new slot at the end.
int32_t TViewPortList::FindByName(const std::string& name) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (MultiroleBRUClass* unit = UnitAt(i); unit && unit->GetName() == name) return i;
    return -1;
}

int32_t TViewPortList::SetShipViewPortIn(int32_t slot, const std::string& name, const TViewPortRect& rect, bool loop,
                                         int32_t objectKind, bool show)
{
    MultiroleBRUClass* unit = UnitAt(slot);
    // Reuse needs a live ship unit in slot and a name no live unit bears. Otherwise SetViewPort
    // decides, and the index returned may differ from slot; a slot of -1 also ends up here.
    if (!unit || !unit->_Is2(BRU2_SHIPPREVIEW) || FindByName(name) >= 0)
        return SetViewPort(name, rect, loop, KindShip, objectKind, show);
    GuardedAs("TViewPortList.SetViewPort: " + name, [&] {
        Step("(5)", [&] {
            // The old ship is cleared before the new one is built under the same viewport key,
            // which keeps the record and camera in use.
            ClearShipPreview(unit);
            BuildShipPreview(unit, name, unit->GetViewportID());
        });
        Step("(8)", [&] { Place(unit, rect, show); });
    });
    return slot;
}

void TViewPortList::SetViewPortRect(int32_t index, const TViewPortRect& rect)
{
    MultiroleBRUClass* unit = UnitAt(index);
    if (!unit) return;
    ApplyRect(unit->GetViewportID(), rect);
    // An interface node at size 0 gives no pixels; the device refuses an
    // empty viewport, and that refusal would end the program.
    TD3DViewport9 pixels{};
    // Read back after ApplyRect, so the size tested is the new rectangle's in pixels, not that of
    // the previous draw.
    if (!RootViewports || !RootViewports->GetViewportRect(unit->GetViewportID(), pixels) || pixels.Width == 0 ||
        pixels.Height == 0)
        return;
    unit->RenderViewport();
}

// Only visibility changes: the slot, unit and camera stay, and SetViewPort can show the unit again
// while its name still matches.
void TViewPortList::HideViewPort(int32_t index)
{
    if (MultiroleBRUClass* unit = UnitAt(index)) unit->SetVisibleRecursive(false);
}

// For callers to whom an empty slot is an error; UnitAt is the silent form.
MultiroleBRUClass* TViewPortList::GetViewPort(int32_t index)
{
    MultiroleBRUClass* unit = UnitAt(index);
    if (!unit) ReportError("TViewPortList.GetViewPort fault - wrong viewport index: " + rtl::IntToStr(index), "mhl");
    return unit;
}

void TViewPortList::ReleaseViewports(int32_t objectKind)
{
    // Any other kind has the empty prefix, which every name would hold.
    if (objectKind != ObjectSelf && objectKind != ObjectExt) return;
    // The prefix may stand anywhere in a child's name, not just at its start. The slot itself
    // remains, so the other indexes do not shift.
    const std::string prefix = Prefix(objectKind);
    for (int32_t i = 0; i < Count(); ++i) {
        MultiroleBRUClass* unit = UnitAt(i);
        if (!unit) continue;
        for (TBaseRenderUnit* child : unit->ChildsBRU) {
            if (child && child->GetName().find(prefix) != std::string::npos) {
                unit->ReleaseSelf();
                break;
            }
        }
    }
}

namespace {

// Script arguments are the viewport name, the object word and the class word, in that order;
// nothing is returned to Lua.
int engine_RegistryModel(lua_State* L)
{
    GuardedAs("engine_RegistryModel fault", [&] {
        if (!ViewPortList) throw std::runtime_error("no viewport list");
        ViewPortList->PreloadMesh(LuaArgStr(L, 1), LuaArgStr(L, 2), LuaArgStr(L, 3));
    });
    return 0;
}

}  // namespace

// The list is looked up when the script calls, not here, so registration may come before the list
// is made.
void IE_RegisterViewPortFunctions()
{
    SetEngineFunction("engine_RegistryModel", LuaSafe<engine_RegistryModel>);
}
