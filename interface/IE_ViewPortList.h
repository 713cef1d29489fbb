#pragma once
// The preview viewports of the interface: one list for the run, each entry a
// multi-role unit under the root render unit in its viewport role, holding a
// head, an item, a ship or a video, with its own camera and its own record
// in the root's viewport list. The index of an entry is the interface's
// handle for it; entries are never removed while the list lives.
//
// Units are kept by handle id: a released unit is freed by a clean-up behind
// the list's back, and its slot then reads as empty (skipped by the name
// search, a wrong index for GetViewPort, ignored by Hide and SetRect).
// Every report is fatal ("mhl").
#include <cstdint>
#include <string>
#include <vector>

class CameraClass;
class MultiroleBRUClass;

// Interface units (the 1024 x 768 screen); right and bottom exclusive.
struct TViewPortRect {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TViewPortList {
public:
    // Viewport kinds (the class word).
    static constexpr int32_t KindHead = 0, KindItem = 1, KindShip = 2, KindVideo = 3;
    // Object kinds (the object word): figure name prefixes "vpSelf_", "vpExt_".
    static constexpr int32_t ObjectSelf = 0, ObjectExt = 1;

    TViewPortList() = default;
    TViewPortList(const TViewPortList&) = delete;
    TViewPortList& operator=(const TViewPortList&) = delete;
    // Releases the "self" and "ext" viewports; the cameras go with the list.
    ~TViewPortList();

    // Object word "self"/"ext", class word "head"/"item"/"ship"/"video"; then
    // SetViewPort with the 1 x 1 rectangle at (1, 1), looping, hidden.
    void PreloadMesh(const std::string& name, const std::string& object, const std::string& cls);
    // The index of the unit named name, or of a new one (the count before the
    // call); the rectangle and visibility in both cases.
    int32_t SetViewPort(const std::string& name, const TViewPortRect& rect, bool loop, int32_t kind,
                        int32_t objectKind, bool show);
    // SetViewPort of a ship, but built into slot when that holds a ship
    // viewport: its unit, scene, root record and camera serve again and the
    // ship shown before is released. Ship viewports are renamed and never
    // found by name again: a node showing ship after ship (a target panel
    // as the player cycles targets) would add a slot at every change.
    int32_t SetShipViewPortIn(int32_t slot, const std::string& name, const TViewPortRect& rect, bool loop,
                              int32_t objectKind, bool show);
    // The rectangle, then the preview drawn at once.
    void SetViewPortRect(int32_t index, const TViewPortRect& rect);
    void HideViewPort(int32_t index);
    // nullptr after the report for an index outside the list or an empty slot.
    MultiroleBRUClass* GetViewPort(int32_t index);
    // Every unit with a direct child whose name holds the kind's prefix is
    // released (the first such child decides).
    void ReleaseViewports(int32_t objectKind);
    int32_t Count() const { return int32_t(Units_.size()); }
    // The camera of entry index (nullptr for none).
    CameraClass* GetCamera(int32_t index) const;
    // The live unit of slot index, or nullptr when it is gone or released
    // (no report).
    MultiroleBRUClass* UnitAt(int32_t index) const;

    static std::string Prefix(int32_t objectKind);

private:
    // The slot of the live unit named name, or -1.
    int32_t FindByName(const std::string& name) const;
    struct TEntry {
        uint32_t Unit = 0;  // handle id; the unit may be freed behind our back
        int32_t Key = -1;   // its record in the root's viewport list
        CameraClass* Camera = nullptr;
    };
    std::vector<TEntry> Units_;
};

// Made by InitInterfaceEngine.
extern TViewPortList* ViewPortList;

// engine_RegistryModel into the script function table.
void IE_RegisterViewPortFunctions();
