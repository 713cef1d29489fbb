#pragma once
// The render unit: the scene-graph node of everything that is drawn.
//
// - a parent and an ordered child list (which may hold nil slots between
//   clean-ups), transforms, ticks with lifetime, copies from templates, and
//   the discard of dead units;
// - five matrices, two 64-bit flag words, render objects, a CM tree, bounds,
//   render layer and order, viewport key, lazily made components, helper
//   containers, the links to its flight unit and game collision event.
//
// A unit dies in steps: ReleaseSelf marks it dead; its parent's clean-up
// after a drawn frame discards it (DiscardBRU) and releases it; the deferred
// destruction frees it at the end of the frame; PackChilds drops the slot.
//
// The unit's own interfaces (IFlags, IFlags2, IBRUTransform, IScreenOps,
// ICameraDistance, IHelpers, IUHelpers) are the unit itself: QueryInterface
// with their GUIDs answers the TBaseRenderUnit. INameInterface and
// ICameraMatrices are real interfaces, since other classes implement them too.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/gfx_heap.h"
#include "core/eClasses.h"
#include "render/RE_CMTree.h"
#include "render/RE_Math.h"
#include "render/RE_Viewport.h"

class TBaseRenderUnit;
class TRenderObject;
class ManagedObjectClass;
class RenderListUnitClass;
class ShipConfigClass;
class IGameCollisionEvent;
class IFXConfigBase;
struct FXDescrStruct;
class IRenderStatesInterface;
class IFogOperationsInterface;
class IGameInterface;
class IRenderOps;
class IRotator;
class ILights;
class IKeyAnimation;
class IPhysicOps;
class IPhVector;

// --- Flag word 1 ------------------------------------------------------------------

inline constexpr uint64_t BRU_UNDEFINED = 1ull << 0;   // discarded; searches skip it
inline constexpr uint64_t BRU_TURRET = 1ull << 1;
inline constexpr uint64_t BRU_SHIP = 1ull << 2;
inline constexpr uint64_t BRU_LAMP = 1ull << 4;
inline constexpr uint64_t BRU_ROOT = 1ull << 6;         // a tree root for GetRoot
inline constexpr uint64_t BRU_EXTRAORIENT = 1ull << 12;  // SmartTransform builds the orientation matrix
inline constexpr uint64_t BRU_DONTCREATECOPY = 1ull << 13;
inline constexpr uint64_t BRU_SOLID = 1ull << 19;    // solid pass
inline constexpr uint64_t BRU_DEAD = 1ull << 21;     // released; the parent's next clean-up discards it
inline constexpr uint64_t BRU_BLENDED = 1ull << 23;  // blended pass
inline constexpr uint64_t BRU_FX = 1ull << 31;
inline constexpr uint64_t BRU_VISIBLE = 1ull << 49;  // the unit draws itself
inline constexpr uint64_t BRU_LENSFLARE = 1ull << 59;

// --- Flag word 2 --------------------------------------------------------------------

inline constexpr uint64_t BRU2_FIGURE = 0x4;
inline constexpr uint64_t BRU2_ENVAMBIENT = 0x10;        // RenderExtra sets the planet system's ambient colour
inline constexpr uint64_t BRU2_PARENTLIGHTS = 0x200;     // SetupLights asks the parent first
inline constexpr uint64_t BRU2_KEEPLIGHTS = 0x400;       // ResetLights leaves the viewport's lights
inline constexpr uint64_t BRU2_PORTAL = 0x8000;
inline constexpr uint64_t BRU2_SHAREDROLIST = 0x10000;   // ROList is shared with another unit
inline constexpr uint64_t BRU2_SHAREDCMTREE = 0x100000;  // the CM tree is shared
inline constexpr uint64_t BRU2_PLANET = 0x200000;
inline constexpr uint64_t BRU2_MULTIROLE = 0x800000;
inline constexpr uint64_t BRU2_TRANSFORMSPHERES = 0x1000000;  // GetBounds transforms the spheres too
inline constexpr uint64_t BRU2_IDENTITYFORCHILDS = 0x2000000;  // children are transformed by the identity
inline constexpr uint64_t BRU2_SHIPPREVIEW = 0x80000000;

// Tag of every light a unit puts into the light manager; ResetLights takes
// out the lights whose tag has the reset bit.
inline constexpr uint16_t BRU_LIGHT_TAG = 6;
inline constexpr uint16_t BRU_LIGHT_RESET = 2;

// --- Interface identifiers -------------------------------------------------------------

inline constexpr TGUID IID_ICameraDistance = {
    0xD05B4A1B, 0x3791, 0x4DAD, {0x93, 0x28, 0x04, 0xEB, 0x94, 0xA8, 0x9F, 0x04}};
inline constexpr TGUID IID_IFlags2 = {0x950056B4, 0xFE86, 0x48F3, {0x86, 0xE7, 0x4F, 0x97, 0x7C, 0xA5, 0x41, 0xBD}};
inline constexpr TGUID IID_IFlags = {0x929587B2, 0x4918, 0x4FF1, {0x8E, 0x40, 0x4C, 0xB9, 0xB3, 0xFF, 0x9F, 0x11}};
inline constexpr TGUID IID_INameInterface = {
    0xC64AB652, 0x663C, 0x4B4F, {0x81, 0xE4, 0xFE, 0x65, 0x31, 0xED, 0x07, 0xCC}};
inline constexpr TGUID IID_IUHelpers = {0x07A05A61, 0xF546, 0x4C47, {0xB9, 0x63, 0x2F, 0xF2, 0x7E, 0x27, 0xE2, 0xD4}};
inline constexpr TGUID IID_IHelpers = {0x475A9453, 0x242D, 0x4BDD, {0xAA, 0x92, 0xEC, 0x61, 0x73, 0x45, 0xA4, 0xDA}};
inline constexpr TGUID IID_IScreenOps = {0xBFAFFE49, 0xB417, 0x4F04, {0xB0, 0x5D, 0x3A, 0x91, 0x63, 0xB8, 0xBA, 0x7E}};
inline constexpr TGUID IID_IBRUTransform = {
    0x8E4DE1C6, 0x6473, 0x4177, {0x85, 0xF2, 0x78, 0x83, 0x11, 0x56, 0x5B, 0xA2}};

// The unit's own interfaces, answered by the unit itself.
using IFlags = TBaseRenderUnit;
using IFlags2 = TBaseRenderUnit;
using IBRUTransform = TBaseRenderUnit;
using IScreenOps = TBaseRenderUnit;
using ICameraDistance = TBaseRenderUnit;
using IHelpers = TBaseRenderUnit;
using IUHelpers = TBaseRenderUnit;

class INameInterface {
public:
    virtual const std::string& GetName() const = 0;
    virtual void SetName(const std::string& name) = 0;

protected:
    virtual ~INameInterface() = default;
};

// What a render unit needs of its flight unit (the physics side implements it
// on the flight unit object).
class IBRUFlightUnit {
public:
    // The unit is being discarded: the flight unit must not touch it again.
    virtual void ForgetOwnerUnit() = 0;
    // Copies the flight unit's matrix into its unit.
    virtual void CopyMatrixToOwnerUnit() = 0;
    // The collision distance factor of its physics configuration: a sphere's
    // collision radius is this times its world radius (0: not computed).
    virtual float GetCollDist() { return 0; }
    // The flight unit's velocity, units per second; false when it keeps none.
    virtual bool GetVelocity(TD3DXVector3& out)
    {
        out = {};
        return false;
    }
    // Units per second.
    virtual float GetSpeed() { return 0; }
    // The level forward, side and up axes; null outputs are skipped.
    virtual void GetUnitAxes(TD3DXVector3* forward, TD3DXVector3* side, TD3DXVector3* up)
    {
        if (forward) *forward = {1, 0, 0};
        if (side) *side = {0, 1, 0};
        if (up) *up = {0, 0, 1};
    }
    // The movement type of its physics parameters (0: none).
    virtual int32_t GetUnitMovementType() { return 0; }
    // nullptr when it keeps no velocity.
    virtual IPhVector* GetVelocityPhVector() { return nullptr; }

protected:
    virtual ~IBRUFlightUnit() = default;
};

// --- Class references ---------------------------------------------------------------------

// A render-unit class: its name, its C++ type and its virtual constructor
// Init(parent).
struct TBRUClass {
    const char* Name;
    const std::type_info* Type;
    TBaseRenderUnit* (*Init)(TBaseRenderUnit* parent);
    // The class lists itself as TBaseRenderUnit::RenderInList does (neither
    // it nor a class between declares its own), so the root may list it in
    // all four passes in one visit.
    bool ListsLikeBase = false;
    // The class's world matrix depends only on its local matrix and the
    // matrix its parent passes (the class says so itself): the transform
    // walk may leave such a unit alone while neither changed.
    bool KeepsWorld = false;
    // The class ticks as the base does (lifetime and rotator only).
    bool TicksLikeBase = false;
    // The class keeps its world, transforms as the base does, and says its
    // world may be made when it is first read after a walk: the transform
    // walk then leaves a childless unit of it for later.
    bool DefersWorld = false;
    // The class takes GetBPU, GetBoundingSphere and TransformBoundingSphere
    // from the base unchanged: its flight unit and own sphere are the fields
    // they read, and every write of the sphere tells the watcher.
    bool SpheresLikeBase = false;
    // The class's SmartTransform does nothing at all (it says so itself): the
    // walk need not call it, and the unit never holds its parent's walk.
    bool TransformsNothing = false;
    // The class's own SmartTransform, MakeTicks and Tick, called for a unit
    // of exactly this class without reading the unit's class pointer (a
    // line the walks read for nothing else), and their slot in the walks'
    // table (0: none yet).
    void (*Transform)(TBaseRenderUnit* unit, const TD3DXMatrix* parentWorld) = nullptr;
    void (*MakeTicks)(TBaseRenderUnit* unit, float dt) = nullptr;
    void (*Tick)(TBaseRenderUnit* unit, float dt) = nullptr;
    mutable uint8_t WalkSlot = 0;
};

// True when T takes RenderInList from TBaseRenderUnit unchanged: the name
// then finds the base's declaration, whose type names the base.
template <class T>
constexpr bool ListsLikeBaseUnit()
{
    return std::is_same_v<decltype(&T::RenderInList), void (TBaseRenderUnit::*)(int16_t, uint16_t)>;
}

// True when T declares `using KeepsWorldClass = T;`: its transform is a pure
// function of its local matrix and its parent's (a subclass does not inherit
// the claim, the alias then names its base).
template <class T>
constexpr bool KeepsWorldUnit()
{
    if constexpr (requires { typename T::KeepsWorldClass; })
        return std::is_same_v<typename T::KeepsWorldClass, T>;
    else
        return false;
}

// True when T ticks as the base does or says its own Tick does no more
// (`using TicksLikeBaseClass = T;`): without a lifetime, a rotator and
// children to tick, a MakeTicks of it does nothing.
template <class T>
constexpr bool TicksLikeBaseUnit()
{
    if (!std::is_same_v<decltype(&T::MakeTicks), void (TBaseRenderUnit::*)(float)>) return false;
    if constexpr (requires { typename T::TicksLikeBaseClass; })
        if (std::is_same_v<typename T::TicksLikeBaseClass, T>) return true;
    return std::is_same_v<decltype(&T::Tick), void (TBaseRenderUnit::*)(float)>;
}

// True when T declares `using DefersWorldClass = T;` (not inherited), keeps
// its world and takes SmartTransform from the base unchanged.
template <class T>
constexpr bool DefersWorldUnit()
{
    if constexpr (requires { typename T::DefersWorldClass; })
        return std::is_same_v<typename T::DefersWorldClass, T> && KeepsWorldUnit<T>() &&
               std::is_same_v<decltype(&T::SmartTransform), void (TBaseRenderUnit::*)(const TD3DXMatrix*)>;
    else
        return false;
}

// True when T declares `using TransformsNothingClass = T;` (not inherited)
// beside its own SmartTransform, which does nothing.
template <class T>
constexpr bool TransformsNothingUnit()
{
    if constexpr (requires { typename T::TransformsNothingClass; })
        return std::is_same_v<typename T::TransformsNothingClass, T> &&
               std::is_same_v<decltype(&T::SmartTransform), void (T::*)(const TD3DXMatrix*)>;
    else
        return false;
}

// True when T takes the sphere calls of TBRUClass::SpheresLikeBase from
// TBaseRenderUnit unchanged.
template <class T>
constexpr bool SpheresLikeBaseUnit()
{
    return std::is_same_v<decltype(&T::GetBPU), bool (TBaseRenderUnit::*)(TEngineObject*&)> &&
           std::is_same_v<decltype(&T::GetBoundingSphere), void (TBaseRenderUnit::*)(BoundingSphereStruct*&)> &&
           std::is_same_v<decltype(&T::TransformBoundingSphere),
                          void (TBaseRenderUnit::*)(BoundingSphereStruct&, const TD3DXMatrix&)>;
}

template <class T>
TBaseRenderUnit* NewBRU(TBaseRenderUnit* parent)
{
    T* unit = new T();
    unit->Init(parent);
    return unit;
}

// Every render-unit class names itself with this: its ClassName, its class
// reference T::Class() and GetClass (the class of an object, for copies).
#define YORV_BRU_CLASS(T)                                                   \
public:                                                                     \
    const char* ClassName() const override { return #T; }                  \
    static const TBRUClass& Class()                                         \
    {                                                                       \
        static const TBRUClass cls{#T, &typeid(T), &NewBRU<T>,              \
                                   ListsLikeBaseUnit<T>(), KeepsWorldUnit<T>(), \
                                   TicksLikeBaseUnit<T>(), DefersWorldUnit<T>(), \
                                   SpheresLikeBaseUnit<T>(), TransformsNothingUnit<T>(), \
                                   +[](TBaseRenderUnit* unit, const TD3DXMatrix* parentWorld) { \
                                       static_cast<T*>(unit)->T::SmartTransform(parentWorld); \
                                   },                                       \
                                   +[](TBaseRenderUnit* unit, float dt) { static_cast<T*>(unit)->T::MakeTicks(dt); }, \
                                   +[](TBaseRenderUnit* unit, float dt) { static_cast<T*>(unit)->T::Tick(dt); }}; \
        return cls;                                                         \
    }                                                                       \
    const TBRUClass& GetClass() const override { return Class(); }

// The frame time (ms) of the current frame; the core sets it before the tick.
extern float CoreFrameTime;

// Makers of a unit's helper containers (the scene's classes), each making a
// container that adds itself as a child of unit and links with it. Set by the
// scene subsystem when its modules initialise.
struct TBRUHelperMakers {
    TBaseRenderUnit* (*Helpers)(TBaseRenderUnit* unit) = nullptr;
    TBaseRenderUnit* (*UHelpers)(TBaseRenderUnit* unit) = nullptr;
};
TBRUHelperMakers& BRUHelperMakers();

// The class of bounding-sphere containers; the collision code sets it
// (nullptr: units make no container).
extern const TBRUClass* BRUSphereContainerClass;
// Moves on whenever a unit's sphere tree or a sphere's place or size
// changes: what the collision test sorted before is sorted again after.
uint64_t& CollisionGeometryEpoch();
// Moves on whenever some unit's box takes other bits, and when a unit whose
// box was read through GetWatchedBox goes (another may be made in its place):
// what a reader worked out from a unit's box holds while it stands.
uint64_t& BoxEpoch();

// Told of the units that carry a watch slot: every write of one of their
// sphere records' world values, their records made anew (Init), their end.
// The physics' obstacle index keeps its cells by it.
class ISphereWatch {
public:
    virtual void SphereMoved(TBaseRenderUnit* unit, const BoundingSphereStruct& sphere) = 0;
    virtual void SpheresReset(TBaseRenderUnit* unit) = 0;
    virtual void UnitGone(TBaseRenderUnit* unit) = 0;
    virtual ~ISphereWatch() = default;
};
// The one watcher; nullptr: nobody listens.
ISphereWatch*& SphereWatch();
// Moves on whenever a unit is given another flight unit (SetBPU) or a
// flight unit another unit: what was read along those links is read again.
uint64_t& FlightLinkEpoch();

// --- The unit --------------------------------------------------------------------------------

class TBaseRenderUnit : public TEngineObject, public INameInterface, public ICameraMatrices {
    YORV_RECORD_HEAP
    const char* ClassName() const override { return "TBaseRenderUnit"; }
    static const TBRUClass& Class();
    virtual const TBRUClass& GetClass() const { return Class(); }

    TBaseRenderUnit();

    // --- Virtual operations in slot order (0..4 are TEngineObject's) ---
    // 1: IPhysicOps makes the physics-ops component; the game interfaces go to
    // the game operations; then the unit's own interfaces.
    bool QueryInterface(const TGUID& iid, void** out) override;
    // 2: code 1 clears the link to a container or component that is freed.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // 4: forgets the unit in the live-unit and object counts.
    void Free() override;
    // 5: true when the unit is not listed in the pass (2 solid, 1 blended):
    // the other pass's kind, neither kind, dead, or no environment to draw in.
    virtual bool IsSkippedInPass(uint16_t pass);
    // 6: nothing; drawing classes override it.
    virtual void RenderSelf() {}
    // 7: world := local x parentWorld (nullptr: local), then the children.
    // A child is left alone when its world could not come out otherwise:
    // its class keeps its world (TBRUClass::KeepsWorld), it has no rotator
    // and no camera-facing matrix, nothing in its subtree changed since it
    // was last transformed by this walk, and the matrix passed to it is the
    // one it got then. A list whose children all left their worlds for
    // their first read at the last full pass is passed over whole while
    // nothing in it is marked and its length holds (changes to the list go
    // through AddChild and RemoveChild, which mark it).
    virtual void SmartTransform(const TD3DXMatrix* parentWorld);
    // 8: the constructor: parent link, empty lists, order key 1, InitBRU.
    virtual void Init(TBaseRenderUnit* parent);
    // 9: resets the unit; classes override it to set their kind bits.
    virtual void InitBRU(TBaseRenderUnit* parent);
    // 10: RenderSelf, then render matrix := world matrix.
    virtual void RenderBefore();
    // 11
    virtual void SetVisible(bool visible);
    // 12: appends to ChildsBRU, then unit->OnAddedToParent(this).
    virtual void AddChild(TBaseRenderUnit* unit);
    // 13..15: nothing.
    virtual void OnAddedToParent(TBaseRenderUnit* parent) {}
    virtual void OnAttach(TBaseRenderUnit* parent) {}
    virtual void OnDetach() {}
    // 16: within the camera's vertical field of view (plus the unit's angular
    // size) above or below the view plane; also stores the screen position.
    virtual bool IsInView();
    // 17..19: screen position and screen size (UpdateScreenData stores them).
    virtual void GetScreenPos(TD3DXVector3& out) { out = ScreenPos_; }
    virtual void UpdateScreenData();
    virtual float GetScreenSize() { return ScreenSize_; }
    // 20: box, centres and radius, computed at most once per render frame;
    // any output may be nullptr.
    virtual void GetBounds(TD3DXVector3* localCentre, TD3DXVector3* worldCentre, float* radius);
    // 21: local position row := v, then the bounds.
    virtual void SetPosition(const TD3DXVector3& v);
    // 22: the world position row.
    virtual void GetPosition(TD3DXVector3& out)
    {
        CatchUpWorld();
        out = {World_._41, World_._42, World_._43};
    }
    // 23: 0; ships load their model here.
    virtual int32_t LoadModel(const std::string& name, const std::string& path, ShipConfigClass* config)
    {
        return 0;
    }
    // 24: tears the unit down; true when the caller shall release it.
    virtual bool DiscardBRU();
    // 25: marks the unit dead, once.
    virtual void ReleaseSelf();
    // 26, 27: nothing; effect classes set themselves up from a descriptor or
    // an effect configuration.
    virtual void SetFromDescStruct(const FXDescrStruct* descriptor) {}
    virtual void SetFromDescStruct2(IFXConfigBase* configuration) {}
    // 28: a copy of the unit and its subtree made with cls under parent.
    virtual TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent);
    // 29: the environment's ambient colour (flag word 2 has 0x10) and the
    // unit's "before" render states, for its whole subtree.
    virtual void RenderExtra();
    // 30: the unit's "after" render states.
    virtual void RenderAfter();
    // 31: one extra sphere (centre, radius) per sphere record of the tree;
    // nothing without a tree.
    virtual void AddBoundingSpheres(const TCMTreeRef& tree);
    // 32: the own sphere, made on the first call.
    virtual void GetBoundingSphere(BoundingSphereStruct*& sphere);
    // 33: world centre, world radius and (with a flight unit) collision radius.
    // Final: TransformSpheres places its spheres the same way without asking it.
    virtual void TransformBoundingSphere(BoundingSphereStruct& sphere, const TD3DXMatrix& m) final;
    // 34: the segment hits the own sphere and, when there are extra spheres,
    // at least one of them.
    virtual bool IntersectsRay(const TD3DXVector3& p1, const TD3DXVector3& p2);
    // 35: the unit's lights into the viewport's light manager; mask 2 adds the
    // suns, mask 4 the lamp children.
    virtual void SetupLights(uint64_t mask);
    // 36: lifetime and rotator; dt in milliseconds.
    virtual void Tick(float dt);
    // 37: Tick, then MakeTicks of every child in list order. A child whose
    // subtree has nothing to tick (classes that tick as the base does, no
    // lifetime, no rotator) is passed over: its ticks would do nothing.
    virtual void MakeTicks(float dt);
    // 38: MakeTicks with the core's frame time.
    virtual void MakeCoreTicks() { MakeTicks(CoreFrameTime); }
    // 39: the camera-facing matrix.
    virtual TD3DXMatrix& CalcOrientation();
    // 40: the unit's position in the frame of m; false on the frame's
    // vertical axis (and at its origin). azimuth and elevation may be nullptr.
    virtual bool GetSphericalCoords(const TD3DXMatrix& m, float& cosAzimuth, float& sinAzimuth, float& distance,
                                    float& sinElevation, float* azimuth, float* elevation);
    // 41: the flight unit; false without one.
    virtual bool GetBPU(TEngineObject*& out);
    // 42: appends this unit's entries (before and after its children's) to
    // the root's render list when it is drawn in this layer and pass; the
    // children are always visited.
    virtual void RenderInList(int16_t layer, uint16_t pass);
    // The four passes of the root's frame (layer 1 solid, blended, layer 0
    // solid, blended) in one walk: entries for pass k go to lists[k], each
    // list as RenderInList(layer, pass) alone would make it. Units of
    // classes with their own RenderInList are asked once a pass, their
    // appends sent to that pass's list. Only for units that list like the base.
    void RenderInAllPasses(std::vector<RenderListUnitClass>* lists);
    // Whether this unit's class lists as the base does (known on first ask).
    bool ListsLikeBase() const;
    // Asks the cache for what this unit's render-list entry of that kind
    // will read, one depth of the pointer chain a stage (stages in order,
    // RenderListUnitClass::PrefetchStages of them): the unit's fields, its
    // render-object list, then the objects it lists. Reads only live links.
    inline void PrefetchForList(uint16_t kind, int stage) const;  // render/RE_Prefetch.h

    // --- Helper points (IHelpers, IUHelpers) ---
    // A unit forwards these to its helper containers (scene units made on
    // first use through BRUHelperMakers); the containers override them. A
    // helper is any unit kept by a container; found ignoring case, first wins.
    // Makes the helper container when the unit has none.
    virtual TBaseRenderUnit* AddHelper(const std::string& name, const TD3DXVector3& position);
    virtual void AddHelpersFromCM(const TCMTreeRef& tree);
    // False (helper nullptr) without a container.
    virtual bool GetHelper(const std::string& name, TBaseRenderUnit*& helper);
    // The helper's world position; nothing without a container.
    virtual void GetWHelper(const std::string& name, TD3DXVector3& position);
    // Releases the helper; without a container a fatal report.
    virtual void RemoveHelper(const std::string& name);
    virtual void ShowHelperLamps(float size);
    // A lamp child (RE_LampClass) named name at position with its size;
    // released at once under "poorfx" 1. nullptr without a lamp class.
    TBaseRenderUnit* AddLamp(const std::string& name, const TD3DXVector3& position, float size);
    // A steady lamp per light of the tree that lights this unit, animated
    // by the light's track.
    void AddLampsFromCM(const TCMTreeRef& tree);
    // A lamp per record of the mesh table's "flares" of meshName, placed and
    // coloured by the tree's light of its name when a tree is given.
    void AddLampsFromMesh(const TCMTreeRef& tree, const std::string& meshName);
    // Universal helpers: the same on the universal-helper container, made
    // with the unit's world matrix. radius is kept by the helper.
    virtual TBaseRenderUnit* AddUHelper(const std::string& name, const TD3DXVector3& position, float radius);
    virtual void AddUHelpersFromCM(const TCMTreeRef& tree);
    virtual bool GetUHelper(const std::string& name, TBaseRenderUnit*& helper);
    virtual bool GetUHelperByIndex(int32_t index, TBaseRenderUnit*& helper);
    // True when helper is one of the container's; otherwise helper := nullptr.
    virtual bool HasUHelper(TBaseRenderUnit*& helper);
    virtual void GetWUHelper(const std::string& name, TD3DXVector3& position);
    virtual void RemoveUHelper(const std::string& name);
    // Releases helper when it is one of the container's, nothing otherwise.
    virtual void RemoveUHelperObject(TBaseRenderUnit* helper);
    // Binds the tree's animation track of that name to the unit: false until
    // key animation is built.
    bool AttachKeyAnimation(const TCMTreeRef& tree, const std::string& name);

    // --- Render list, bounds, screen and lights ---
    // The root's render list; false without a root.
    bool GetRenderList(std::vector<RenderListUnitClass>*& list) const;
    // The own sphere and every extra sphere.
    void TransformSpheres(const TD3DXMatrix& m)
    {
        ForgetPlacedSpheres();
        PlaceAllSpheres(m);
    }
    // Whether a frame's first GetBounds will leave the spheres as they are
    // (tests).
    bool AreSpheresKept() const { return (BoundsMarks_ & BoundsSpheresKept) != 0; }
    void AddBoundingSphere(const TD3DXVector3& centre, float extra, float radius);
    // Distance from the unit's position to its camera's eye.
    float GetCameraDistance();
    // Rotation of a viewer at the camera's eye looking at the unit.
    void GetCameraRelative(TD3DXMatrix& out);
    // Projection of the unit's origin through its camera into its viewport
    // (the viewport's offsets are not added); stores the screen position.
    void WorldToScreen(TD3DXVector4& clip, TD3DXVector3* screen, IViewportCamera** camera, TD3DXMatrix* view,
                       TD3DXMatrix* projection);
    // x * |size| / |a - b| * 3.
    static float CalcProjectedSize(const TD3DXVector3& a, const TD3DXVector3& b, float size, float x);
    // Not supported: a fatal report.
    void ConvertWToSC();
    // Removes the lights the unit put into the light manager (not with flag
    // word 2 bit 0x400).
    void ResetLights();

    // --- Flags ---
    bool _Is(uint64_t mask) const { return (Flags_ & mask) != 0; }
    void _Set(uint64_t mask)
    {
        Flags_ |= mask;
        NoteFlagsUp(mask);
        if (mask & BRU_EXTRAORIENT) MarkWorldChanged();
    }
    void _Clear(uint64_t mask) { Flags_ &= ~mask; }
    bool _Is2(uint64_t mask) const { return (Flags2_ & mask) != 0; }
    void _Set2(uint64_t mask)
    {
        Flags2_ |= mask;
        if (mask & BRU2_IDENTITYFORCHILDS) MarkWorldChanged();
        if (mask & BRU2_TRANSFORMSPHERES) ForgetPlacedSpheres();
    }
    void _Clear2(uint64_t mask)
    {
        Flags2_ &= ~mask;
        if (mask & BRU2_IDENTITYFORCHILDS) MarkWorldChanged();
        if (mask & BRU2_TRANSFORMSPHERES) ForgetPlacedSpheres();
    }
    uint64_t GetFlags() const { return Flags_; }
    uint64_t GetFlags2() const { return Flags2_; }

    // --- Tree ---
    void Attach(TBaseRenderUnit* unit);
    void Detach();
    // The child's slot gets a dead placeholder; the list keeps its length.
    void RemoveChild(TBaseRenderUnit* unit);
    // RemoveChild, or false when the unit is not a child.
    bool DropChild(TBaseRenderUnit* unit);
    // Moves a unit from its parent under this unit.
    void AdoptChild(TBaseRenderUnit* unit, TBaseRenderUnit* pendingParent);
    void SetPendingParent(TBaseRenderUnit* unit);
    TBaseRenderUnit* GetPendingParent() const;
    void ProcessPendingParents();
    // Discards and releases every dead child, recursively; their slots become nil.
    void CleanAndRemoveZeroElementsFromChildsBRUList();
    // Drops nil slots, recursively.
    void PackChilds();
    // Both in one walk: each list loses its dead children, then its nil
    // slots, before the walk leaves it. A slot a later discard empties in a
    // list already left stays nil until the next clean-up.
    void CleanAndPackChilds();
    // Ascending by render-order key (not stable).
    void SortChilds();
    TBaseRenderUnit* GetRoot();
    TBaseRenderUnit* FindChildBRU(const std::string& name);
    TBaseRenderUnit* FindChildByStrID(const std::string& id);
    bool ContainsBRU(const TBaseRenderUnit* unit) const;
    TBaseRenderUnit* FindUpByFlags(uint64_t mask);
    bool FindChildByClass(const TBRUClass& cls, TBaseRenderUnit*& unit) const;
    // This unit and its descendants with any bit of mask, not discarded.
    std::vector<TBaseRenderUnit*> GetUnitsByFlags(uint64_t mask);
    // visit(unit) for this unit and each descendant with any bit of mask, in
    // ForEach's order; subtrees that hold none of the bits are passed over.
    // visit must leave the tree alone.
    template <class F>
    void ForEachFlagged(uint64_t mask, F&& visit)
    {
        if (Flags_ & mask) visit(this);
        // Nothing below has a bit of the mask (a ship's spheres, helpers and
        // lamps): its list and its children's lines stay unread.
        if (!(FlagsBelow_ & mask)) return;
        // A big scene does not fit the processor's cache: each list's
        // children are asked for before the first of them is visited.
        for (const TBaseRenderUnit* child : ChildsBRU)
            if (child) __builtin_prefetch(&child->Flags_);
        for (TBaseRenderUnit* child : ChildsBRU)
            if (child && ((child->Flags_ | child->FlagsBelow_) & mask)) child->ForEachFlagged(mask, visit);
    }
    // Every Flags_ bit some unit below this one has, or more (tests).
    uint64_t GetFlagsBelow() const { return FlagsBelow_; }
    using TForEachCallback = bool (*)(TBaseRenderUnit* unit, void* data);
    // Pre-order; false at the first callback that answers false.
    bool ForEach(TForEachCallback callback, void* data);
    bool CheckTree();
    void SetVisibleRecursive(bool visible);
    void SetHiddenFrames(int32_t n);
    // True when no hidden frame is left; otherwise counts one down.
    bool CanRenderThisFrame();

    // --- Copies and effects ---
    TBaseRenderUnit* SpawnEffect(TBaseRenderUnit* templ, const FXDescrStruct* descriptor);
    // Called on the template.
    TBaseRenderUnit* SpawnEffect2(TEngineObject* configuration);
    // The template named name exactly; list nullptr: the effect template list.
    static TBaseRenderUnit* FindFXTemplate(const std::string& name, const std::vector<TBaseRenderUnit*>* list);

    // --- Accessors ---
    const std::string& GetName() const override { return Name_; }
    void SetName(const std::string& name) override { Name_ = name; }
    const std::string& GetStrID() const { return strID; }
    void SetStrID(const std::string& id) { strID = id; }
    bool GetParent(TBaseRenderUnit*& out) const
    {
        out = _PParent;
        return out != nullptr;
    }
    TBaseRenderUnit* GetParent() const { return _PParent; }
    int16_t GetLayer() const { return Layer_; }
    void SetLayer(int16_t layer) { Layer_ = layer; }
    void SetLayerRecursive(int16_t layer);
    float GetRenderOrder() const { return RenderOrder_; }
    void SetRenderOrder(float key) { RenderOrder_ = key; }
    int32_t GetViewportID() const { return ViewportKey_; }
    void SetViewportID(int32_t key) { ViewportKey_ = key; }
    TViewportRecord* GetViewport() const;
    IViewportCamera* GetCamera() const;
    TBaseRenderUnit* GetTemplate() const;
    void SetTemplate(TBaseRenderUnit* templ);
    const TD3DXMatrix& GetWorldMatrix() const
    {
        CatchUpWorld();
        return World_;
    }
    // GetWorldMatrix would make nothing first: a reader's common case
    // without the call it may need.
    bool WorldIsMade() const { return !WorldWaits_; }
    const TD3DXMatrix& GetLocalMatrix() const { return Local_; }
    void SetLocalMatrix(const TD3DXMatrix& m)
    {
        CatchUpWorld();
        Local_ = m;
        MarkWorldChanged();
    }
    const TD3DXMatrix& GetBaseMatrix() const { return Base_; }
    // Also copies into the local matrix.
    void SetBaseMatrix(const TD3DXMatrix& m)
    {
        CatchUpWorld();
        Base_ = m;
        Local_ = m;
        MarkWorldChanged();
    }
    const TD3DXMatrix& GetRenderMatrix() const { return Render_; }
    const TD3DXMatrix& GetOrientationMatrix() const { return Orientation_; }
    void SetWorldPosition(const TD3DXVector3& v)
    {
        CatchUpWorld();
        KeepGivenApart();
        World_._41 = v.x;
        World_._42 = v.y;
        World_._43 = v.z;
        MarkWorldChanged();
    }
    // The box of the unit's first render object (local), as last computed.
    void GetBox(TD3DXVector3& min, TD3DXVector3& max) const
    {
        min = BoxMin_;
        max = BoxMax_;
    }
    // GetBox for a reader that keeps what it works out while BoxEpoch stands.
    void GetWatchedBox(TD3DXVector3& min, TD3DXVector3& max)
    {
        BoundsMarks_ |= BoundsBoxWatched;
        GetBox(min, max);
    }
    long double GetRadius() const { return Radius_; }
    float GetRadiusSingle() const { return Radius_; }
    const TD3DXVector3& GetBoundingCenter();
    uint16_t GetOptionBits() const { return OptionBits_; }
    void AddOptionBits(uint16_t bits) { OptionBits_ = static_cast<uint16_t>(OptionBits_ | bits); }
    float GetLifeTime() const { return LifeTime_; }
    // Seconds; 0 lives until released. Also starts the remaining life.
    void SetLifeTime(float seconds)
    {
        LifeTime_ = seconds;
        RemainingLife_ = seconds;
        NoteBaseTickWork();
        MarkTickWork();
    }
    float GetRemainingLife() const { return RemainingLife_; }
    int32_t GetAttachCount() const { return AttachCount_; }

    // Render objects (they belong to the model caches, not to the unit).
    void AddRO(TRenderObject* ro);
    void SortROList();
    // Any letter case; the last match wins.
    TRenderObject* GetROByName(const std::string& name) const;
    void FlagROList();
    std::vector<TRenderObject*>* GetROList() const { return ROList.get(); }
    void SetCMTree(TCMTreeRef tree) { CMTree_ = std::move(tree); }
    const TCMTreeRef& GetCMTree() const { return CMTree_; }
    // Extra bounding spheres, shared by copies; the bounds are brought up to
    // date first. nullptr without extra spheres.
    using TSphereList = std::vector<std::unique_ptr<BoundingSphereStruct>>;
    TSphereList* GetBoundingSpheres();
    // 0: not watched; else the watcher's own number for the unit.
    uint32_t GetSphereWatchSlot() const { return SphereWatchSlot_; }
    void SetSphereWatchSlot(uint32_t slot)
    {
        SphereWatchSlot_ = slot;
        ForgetPlacedSpheres();
    }
    // The same for the watcher's copy of its own sphere (0: none kept).
    uint32_t GetSphereCopySlot() const { return SphereCopySlot_; }
    void SetSphereCopySlot(uint32_t slot)
    {
        SphereCopySlot_ = slot;
        ForgetPlacedSpheres();
    }
    // The class's sphere calls are the base's (see TBRUClass).
    bool SpheresLikeBase() const { return ClassClaims(&TBRUClass::SpheresLikeBase, ListsAndSpheresLikeBase_, 2); }

    void SetBPU(TEngineObject* bpu)
    {
        BPU_ = bpu;
        ++FlightLinkEpoch();
        // A flight unit gives the collision radii still at 0.
        ForgetPlacedSpheres();
    }
    void SyncFromBPU();
    void SetCollisionEvent(IGameCollisionEvent* ev) { CollisionEvent_ = ev; }
    IGameCollisionEvent* GetCollisionEvent() const { return CollisionEvent_; }
    void SetManagedObject(ManagedObjectClass* slot) { ManagedObject_ = slot; }
    ManagedObjectClass* GetManagedObject() const { return ManagedObject_; }
    // "[" class ", name: "name", strID: "id"]" for messages.
    std::string GetObjStrInfo() const;

    // --- Components, made on first use with this unit as carrier ---
    IRenderStatesInterface* GetRenderStates();
    IFogOperationsInterface* GetFog();
    IGameInterface* GetGameOps();
    IRenderOps* GetRenderOps();
    IRotator* GetRotator();
    IPhysicOps* GetPhysicOps();
    IRotator* FindRotator() const { return Rotator_; }
    IGameInterface* FindGameOps() const { return GameOps_; }
    IRenderOps* FindRenderOps() const { return RenderOps_; }
    ILights* GetLights() const { return Lights_; }
    void SetLights(ILights* lights) { Lights_ = lights; }
    IKeyAnimation* GetKeyAnimation() const { return KeyAnimation_; }
    void AttachKeyAnimation(IKeyAnimation* anim) { KeyAnimation_ = anim; }
    // A killer component that releases this unit when link is freed.
    void AttachKiller(TBaseRenderUnit* link);
    TEngineObject* GetKiller() const { return Killer_; }
    TBaseRenderUnit* GetBSphereOps() const { return SphereContainer_; }
    void SetBSphereOps(TBaseRenderUnit* container);
    // The unit's sphere container, made from BRUSphereContainerClass with the
    // unit as parent; nothing while that class is not set or the unit has one.
    void CreateBSpheresContainer();
    TBaseRenderUnit* GetHelpersContainer() const { return Helpers_; }
    void SetHelpersContainer(TBaseRenderUnit* c) { Helpers_ = c; }
    TBaseRenderUnit* GetUHelpersContainer() const { return UHelpers_; }
    void SetUHelpersContainer(TBaseRenderUnit* c) { UHelpers_ = c; }

    // The next transform walk recomputes this unit's world and reaches it:
    // for whatever changes the local or world matrix without the setters
    // (subclasses writing Local_ directly, a rotator made later).
    void MarkWorldChanged() { MarkUp(WalkTransformIdle); }
    // The next MakeTicks reaches this unit (it may have something to tick).
    void MarkTickWork() { MarkUp(WalkTickIdle); }
    // Whether the walks may pass this unit over now (tests and benchmarks).
    bool IsTransformIdle() const { return (WalkFlags_ & WalkTransformIdle) != 0; }
    // Whether the world of the last walk is still to be made (tests).
    bool IsWorldDeferred() const
    {
        return (WalkFlags_ & WalkWorldDeferred) && !(InParentsBatch() && MadeVersion_ == _PParent->GivenVersion_);
    }
    // Whether the last walk passed the child list over whole (tests).
    bool IsListPassedOver() const { return BatchVersion_ != 0; }
    // Whether the next transform walk passes the list over unread, its
    // children all transforming nothing, should nothing change first (tests).
    bool IsNothingListPassedOver() const
    {
        return (WalkListFlags_ & WalkListTransformsNothing) && !(WalkFlags_ & WalkTransformMarked) &&
               ChildsBRU.size() == BatchCount_;
    }
    // Whether the next tick walk passes slot over without reading its child,
    // should nothing change first (tests).
    bool IsTickSlotPassedOver(size_t slot) const
    {
        return !(WalkFlags_ & WalkTickMarked) && slot < TickPassedSlots && (TickPassed_ >> slot & 1);
    }
    bool IsTickIdle() const { return (WalkFlags_ & WalkTickIdle) != 0; }

    // ICameraMatrices: the matrices of the unit's camera (identity without one).
    void GetViewMatrix(TD3DXMatrix& out) override;
    void GetProjectionMatrix(TD3DXMatrix& out) override;
    void GetRotationMatrix(TD3DXMatrix& out) override;
    void GetInverseViewMatrix(TD3DXMatrix& out) override;

protected:
    // What every frame's tree walks (listing, clean-up) and the drawing of a
    // unit read comes first, together: with thousands of units each line a
    // unit spreads them over is one more wait from memory.
    uint64_t Flags_ = 0;
    uint64_t Flags2_ = 0;
    // Every Flags_ bit of the units below (the children listed here, theirs
    // and so on), or more: walks for some bits pass over subtrees without
    // them. A bit is added as it appears below, and dropped only by the
    // clean-up walk, which sees the whole list; a child listed here with
    // another parent stands for every bit (its marks go elsewhere).
    uint64_t FlagsBelow_ = 0;
    int16_t Layer_ = 0;  // layer 1 is drawn before layer 0
    // ListsLikeBase and SpheresLikeBase, two bits each (0: not asked yet,
    // 1: yes, 2: no).
    mutable uint8_t ListsAndSpheresLikeBase_ = 0;
    // What the transform and tick walks know of the unit (Walk* and
    // WalkList* bits).
    uint8_t WalkFlags_ = 0;
    uint8_t WalkListFlags_ = 0;
    // The tick walk's summary of its list: bit i, the child in slot i was
    // passed over by the last walk (its own, nothing to tick). While
    // nothing is marked it would be again, and its lines stay unread.
    uint8_t TickPassed_ = 0;
    // DefersWorld, TransformsNothing, KeepsWorld and TicksLikeBase, two bits
    // each (each as ListsLikeBase's): one byte, so the fields after it keep
    // their lines.
    mutable uint8_t TransformClaims_ = 0;
    // The walks' table slot of the class's own transform and ticks
    // (TBRUClass::Transform; 0: not asked yet, NoWalkSlot: called as
    // virtuals).
    mutable uint8_t WalkSlot_ = 0;

public:
    // --- Fields other code walks directly ---
    TBaseRenderUnit* _PParent = nullptr;

protected:
    // The version of the parent's matrix this unit was last transformed
    // with by its parent's walk (0: none, or transformed otherwise since).
    uint64_t SeenVersion_ = 0;
    // A deferred world in the parent's passed-over list: the version of the
    // parent's matrix it was last made from (0: none since the last full pass).
    uint64_t MadeVersion_ = 0;
    // Here, by the parent link and the list: a walk passing over a helper
    // whose world waits for its first read reads nothing further on.
    IRotator* Rotator_ = nullptr;

public:
    // Drawing order; may hold nil slots until the next PackChilds.
    std::vector<TBaseRenderUnit*> ChildsBRU;

protected:
    // What the transform and tick walks read of every unit they visit,
    // next to each other: the walks pass over tens of thousands of units a
    // frame, and each line a unit spreads them over is one more wait (the
    // walk asks every unit, children or not, whether its list was passed
    // over: on a line of its own that was one more wait for each).
    // Every child of the list had its world left for its first read by the
    // full pass that gave this version (0: not so), and the list then held
    // BatchCount_ slots. While nothing below is marked and the count holds,
    // later walks pass the list over without reading a child: a child whose
    // SeenVersion_ is this one takes its world from the latest matrix given.
    uint64_t BatchVersion_ = 0;
    // Every tick reads it; the remaining life only when it is not 0.
    float LifeTime_ = 0;  // seconds; 0 = lives until released
    TD3DXMatrix World_ = IdentityMatrix;  // local x parent world
    // Set whenever WalkWorldDeferred is (WalkWaitsCopied says it is set),
    // on the line of the world's position row: a position read of a unit
    // whose world is not left for later takes one line of it, not two.
    uint8_t WorldWaits_ = 0;
    TD3DXMatrix Local_ = IdentityMatrix;  // relative to the parent; row 4 is the position
    float RemainingLife_ = 0;  // seconds
    // Read only where the list was passed over, after the lines above.
    uint32_t BatchCount_ = 0;  // a longer list is never passed over
    // The version of the matrix the walk last passed to the children
    // (unique over all units; 0: never passed), and the matrix (unless it is
    // World_, see GivenMatrix).
    uint64_t GivenVersion_ = 0;
    TD3DXMatrix GivenToChilds_ = IdentityMatrix;

public:
    // What drawing reads besides: next to the matrix it keeps.
    // Shared with copies (BRU2_SHAREDROLIST); nil until the first AddRO.
    std::shared_ptr<std::vector<TRenderObject*>> ROList;

protected:
    IRenderStatesInterface* RenderStates_ = nullptr;
    TD3DXMatrix Render_ = IdentityMatrix;  // the world matrix when last drawn
    // The bounds, next to the matrix they are made from: a frame's first
    // GetBounds reads and writes only these lines of the unit.
    uint64_t BoundsFrame_ = 0;
    float Radius_ = 0;
    TD3DXVector3 LocalCentre_;
    TD3DXVector3 BoundingCentre_;
    TD3DXVector3 BoxMax_ = {1, 1, 1};
    TD3DXVector3 BoxMin_ = {-1, -1, -1};
    // Bounds* bits: whether the spheres still lie where the render matrix
    // puts them (see RecomputeBounds).
    uint8_t BoundsMarks_ = 0;

public:
    std::string strID;

protected:
    ~TBaseRenderUnit() override;
    // For a class whose MakeTicks does nothing at all: the tick walk passes
    // the unit over until something marks it again.
    void LeaveOutOfTicks() { WalkFlags_ |= WalkTickIdle; }
    // Before any write of World_ but the transform walk's own: the matrix
    // the children were given moves to its copy.
    void KeepGivenApart()
    {
        if (!(WalkListFlags_ & WalkListGivenIsWorld)) return;
        GivenToChilds_ = World_;
        WalkListFlags_ = static_cast<uint8_t>(WalkListFlags_ & ~WalkListGivenIsWorld);
    }
    // A write of the world by a class's own code.
    void SetWorldMatrix(const TD3DXMatrix& m)
    {
        KeepGivenApart();
        World_ = m;
    }
    // Every write of Render_ says so: the spheres placed by the old one must
    // be placed again.
    void RenderMatrixChanged() { ForgetPlacedSpheres(); }
    // Every write of the box: other bits move BoxEpoch.
    void SetBox(const TD3DXVector3& min, const TD3DXVector3& max);

    uint32_t TemplateId_ = 0;  // handle of the template this unit was copied from
    int32_t AttachCount_ = 0;
    TBaseRenderUnit* RootCache_ = nullptr;
    uint16_t OptionBits_ = 4;
    std::string Name_;
    int32_t ViewportKey_ = 0;
    TD3DXMatrix Base_ = IdentityMatrix;
    TD3DXMatrix Orientation_ = IdentityMatrix;
    TD3DXMatrix Scratch_ = IdentityMatrix;
    int32_t HiddenFrames_ = 0;  // fills the four bytes before the stamp
    uint64_t FrameStamp2_ = 0;
    std::shared_ptr<TSphereList> ExtraSpheres_;
    std::unique_ptr<BoundingSphereStruct> OwnSphere_;
    uint32_t SphereWatchSlot_ = 0;
    uint32_t SphereCopySlot_ = 0;
    TCMTreeRef CMTree_;
    uint32_t PendingParentId_ = 0;  // handle of the pending parent
    TEngineObject* BPU_ = nullptr;
    IFogOperationsInterface* Fog_ = nullptr;
    IGameCollisionEvent* CollisionEvent_ = nullptr;
    IPhysicOps* PhysicOps_ = nullptr;
    ILights* Lights_ = nullptr;
    IGameInterface* GameOps_ = nullptr;
    IKeyAnimation* KeyAnimation_ = nullptr;
    IRenderOps* RenderOps_ = nullptr;
    TBaseRenderUnit* SphereContainer_ = nullptr;
    TEngineObject* Killer_ = nullptr;
    ManagedObjectClass* TickRecord_ = nullptr;  // always nil: the tick registry keeps nothing
    ManagedObjectClass* ManagedObject_ = nullptr;
    float RenderOrder_ = 1.0f;
    TD3DXVector3 ScreenPos_;
    float ScreenSize_ = 1.0f;
    TBaseRenderUnit* Helpers_ = nullptr;
    TBaseRenderUnit* UHelpers_ = nullptr;

private:
    // Walk bits: the transform walk may pass the unit over (while its
    // parent's matrix stays the same); the tick walk may pass its subtree
    // over; something was marked since the walk entered the unit.
    // A deferred world: the walk passed the unit (SeenVersion_ names the
    // parent's matrix it passed) without making its world, which the first
    // read makes from the parent's matrix of that version.
    // Tick bits: every child was passed over by the last tick walk and
    // nothing was marked since (the list need not be read); the unit may
    // have a lifetime or a rotator (set by every write that gives it one,
    // so a tick without it reads neither field's line).
    static constexpr uint8_t WalkTransformIdle = 1, WalkTickIdle = 2, WalkTransformMarked = 4,
                             WalkTickMarked = 8, WalkWorldDeferred = 16,
                             WalkWaitsCopied = 32, WalkTickChildsIdle = 64, WalkBaseTicks = 128;
    // List bits: every slot of the list held a child of its own whose
    // transform does nothing at the last full pass, which then saw
    // BatchCount_ slots. While nothing below is marked and the count holds,
    // the walk passes the list over without reading a child or comparing the
    // matrix it would give (no child reads it).
    // The matrix last given to the children (GivenVersion_) is World_
    // itself, and GivenToChilds_ holds nothing of use: the walk compares a
    // world with the one it replaces, on lines it writes anyway.
    static constexpr uint8_t WalkListTransformsNothing = 1, WalkListGivenIsWorld = 2;
    const TD3DXMatrix& GivenMatrix() const
    {
        return WalkListFlags_ & WalkListGivenIsWorld ? World_ : GivenToChilds_;
    }
    // Slots the tick walk's summary covers.
    static constexpr size_t TickPassedSlots = 8;
    // Drops the nil slots; a summary by slot no longer holds when any went.
    void DropNilSlots();
    void NoteBaseTickWork()
    {
        if (LifeTime_ != 0 || Rotator_) WalkFlags_ |= WalkBaseTicks;
    }
    // Bounds bits: the own and extra spheres hold what placing them by
    // Render_ gives, and placing them again would tell the watcher nothing
    // new (kept); the extra spheres are shared with a copy, whose own
    // placing writes them (shared: never kept).
    // Watched: a reader keeps what it worked out from the box (BoxEpoch).
    static constexpr uint8_t BoundsSpheresKept = 1, BoundsSpheresShared = 2, BoundsBoxWatched = 4;
    void ForgetPlacedSpheres() { BoundsMarks_ = static_cast<uint8_t>(BoundsMarks_ & ~BoundsSpheresKept); }
    // TransformSpheres without forgetting the mark; the bounds' own call.
    void PlaceAllSpheres(const TD3DXMatrix& m);
    // The spheres just placed may be kept so until something is written.
    bool SpheresCanBeKept() const;
    static constexpr int MaxMarkDepth = 100000;
    // Clears idle on this unit and every ancestor (to the top: the chain is
    // short, and a walk that is inside one of them reads the marks at its end).
    void MarkUp(uint8_t idleBit)
    {
        const uint8_t marked = idleBit == WalkTransformIdle ? WalkTransformMarked : WalkTickMarked;
        const auto mark = [idleBit, marked](TBaseRenderUnit* u) {
            u->WalkFlags_ = static_cast<uint8_t>((u->WalkFlags_ & ~idleBit) | marked);
        };
        // The unit and its parent without the depth count: most chains are
        // that short, and a moving ship marks two a move.
        mark(this);
        TBaseRenderUnit* u = _PParent;
        if (!u) return;
        mark(u);
        // Bounded: a parent loop (reported by GetRoot) must not hang here.
        for (int depth = 2; (u = u->_PParent) && depth < MaxMarkDepth; ++depth) mark(u);
    }
    // What a child listed here adds to FlagsBelow_.
    uint64_t BelowOf(const TBaseRenderUnit* child) const
    {
        return child->_PParent == this ? child->Flags_ | child->FlagsBelow_ : ~uint64_t(0);
    }
    // Adds bits to the parent's summary and on up, as far as one lacks them.
    void NoteFlagsUp(uint64_t bits)
    {
        int depth = 0;
        for (TBaseRenderUnit* p = _PParent; p && (p->FlagsBelow_ & bits) != bits && depth < MaxMarkDepth;
             p = p->_PParent, ++depth)
            p->FlagsBelow_ |= bits;
    }
    bool KeepsWorld() const { return ClassClaims(&TBRUClass::KeepsWorld, TransformClaims_, 4); }
    bool TicksLikeBase() const { return ClassClaims(&TBRUClass::TicksLikeBase, TransformClaims_, 6); }
    bool DefersWorld() const { return ClassClaims(&TBRUClass::DefersWorld, TransformClaims_, 0); }
    bool TransformsNothing() const { return ClassClaims(&TBRUClass::TransformsNothing, TransformClaims_, 2); }
    static constexpr uint8_t NoWalkSlot = 255;
    // The walks' calls of a unit's SmartTransform, MakeTicks and Tick: the
    // class's own from the table where the unit is of exactly a registered
    // class (the calls virtual ones reach), else the virtual calls.
    static void TransformChild(TBaseRenderUnit* child, const TD3DXMatrix* parentWorld);
    static void MakeChildTicks(TBaseRenderUnit* child, float dt);
    void TickSelf(float dt);
    [[gnu::always_inline]] uint8_t WalkSlot() const
    {
        const uint8_t slot = WalkSlot_;
        return slot ? slot : LearnWalkSlot();
    }
    // Once a unit: kept out of the walks' loops.
    [[gnu::noinline]] uint8_t LearnWalkSlot() const;
    // A class's claim holds for the unit only when the class is its own: a
    // class without its own registration answers with its parent's (known on
    // first ask, in the two bits of memo from shift on).
    bool ClassClaims(bool TBRUClass::*claim, uint8_t& memo, int shift = 0) const
    {
        const unsigned known = (memo >> shift) & 3u;
        return known ? known == 1 : LearnClassClaim(claim, memo, shift);
    }
    bool LearnClassClaim(bool TBRUClass::*claim, uint8_t& memo, int shift) const;
    // Makes a deferred world before it is read or its inputs change.
    void CatchUpWorld() const
    {
        if (WorldWaits_) const_cast<TBaseRenderUnit*>(this)->MakeDeferredWorld();
    }
    // The walk leaving the world for its first read. The copy is set once
    // and stays while the world is made and left again (a read then finds
    // the bit clear on the unit's first line), so the walk deferring it
    // again writes no further line of the unit.
    void DeferWorld()
    {
        if (!(WalkFlags_ & WalkWaitsCopied)) WorldWaits_ = 1;
        WalkFlags_ |= WalkWorldDeferred | WalkWaitsCopied;
    }
    void EndWorldDeferral() { WalkFlags_ = static_cast<uint8_t>(WalkFlags_ & ~WalkWorldDeferred); }
    void MakeDeferredWorld();
    // The deferred world belongs to the parent's passed-over list.
    bool InParentsBatch() const
    {
        return (WalkFlags_ & WalkWorldDeferred) && _PParent && _PParent->BatchVersion_ &&
               SeenVersion_ == _PParent->BatchVersion_;
    }
    // Before a full pass over a list that was passed over: each child gets
    // the state the per-child passes would have left (deferred at the last
    // matrix given, or made if read since).
    void EndBatch();
    void ClearLinksTo(TEngineObject* sender);
    // GetBounds's first call in a frame (kept out of its copying path).
    [[gnu::noinline]] void RecomputeBounds(uint64_t frame, TD3DXVector3* localCentre, TD3DXVector3* worldCentre,
                                           float* radius);
    void CopyBounds(TD3DXVector3* localCentre, TD3DXVector3* worldCentre, float* radius) const
    {
        if (localCentre) *localCentre = LocalCentre_;
        if (worldCentre) *worldCentre = BoundingCentre_;
        if (radius) *radius = Radius_;
    }
    // TransformBoundingSphere with the largest axis scale of m given.
    void PlaceSphere(BoundingSphereStruct& sphere, const TD3DXMatrix& m, float maxScale);
    // The clean-up walk, packing each list after it when pack is set.
    void CleanChilds(bool pack);
    // Discards the dead child in slot i and empties the slot.
    void DiscardChild(size_t i, TBaseRenderUnit* child);
    // Asks for what the transform walk (all of it) or the tick walk (the
    // unit's head and its tick fields) reads of the child a few places on.
    // In two stages: the unit's lines eight children on, the head of its
    // own child list four on (by then its list link has arrived).
    // light: the children passed over just before had their worlds left for
    // their first read; the list's next ones are likely the same kind and
    // need no more than the lines up to their lists.
    // The first children of a list are asked for all at once as the walk
    // enters it (most lists are shorter than the distance ahead): one wait
    // for them together instead of one after another.
    // passed: slots of the first ones whose lines will not be read.
    void PrefetchChildForTransform(size_t i, bool ticks, bool light = false, unsigned passed = 0) const
    {
        static constexpr size_t Far = 8, Near = 4;
        const size_t n = ChildsBRU.size();
        if (i == 0)
            for (size_t k = 1; k < n && k < Far; ++k)
                if (!(passed >> k & 1)) PrefetchUnit(ChildsBRU[k], ticks, false);
        if (i + Far < n && PrefetchUnit(ChildsBRU[i + Far], ticks, light)) return;
        if (i + Near < n)
            if (const TBaseRenderUnit* child = ChildsBRU[i + Near])
                if (!child->ChildsBRU.empty()) __builtin_prefetch(child->ChildsBRU.data());
    }
    // The lines of a unit the transform or tick walk reads; true when only
    // the head was asked for (light).
    static bool PrefetchUnit(const TBaseRenderUnit* unit, bool ticks, bool light)
    {
        const auto* at = reinterpret_cast<const char*>(unit);
        if (!at) return false;
        if (light) {
            __builtin_prefetch(at + 64);
            __builtin_prefetch(at + 128);
            return true;
        }
        __builtin_prefetch(at);
        __builtin_prefetch(at + 64);
        if (!ticks) {
            __builtin_prefetch(at + 128);
            __builtin_prefetch(at + 192);
        }
        __builtin_prefetch(at + 256);
        return false;
    }
    // Asks for the child a frame's tree walk reaches a few children later.
    void PrefetchChildForWalk(size_t i) const
    {
        static constexpr size_t Ahead = 12;
        if (i + Ahead < ChildsBRU.size())
            if (const TBaseRenderUnit* child = ChildsBRU[i + Ahead]) {
                __builtin_prefetch(child);
                __builtin_prefetch(&child->ChildsBRU);
            }
    }
};

// Child by index; false when out of range or without children.
bool GetChildBRU(const TBaseRenderUnit* unit, int32_t index, TBaseRenderUnit*& child);
// The object's class is exactly cls (a search predicate).
bool IsExactClass(const TEngineObject* object, const TBRUClass& cls);
