#pragma once
// Model-building helpers of the render unit:
// - ShipConfigClass: the one load option of a ship model (helper sounds);
// - CreateMultiroleBRUFromCM: a static mesh part for one CM object;
// - LoadAdSubObjects: the extra objects the scripts list for a model
//   (mesh[<name>].adsubobjects), each a mesh part under the parent.
#include <string>

#include "render/RE_CMTree.h"

class TBaseRenderUnit;
class MultiroleBRUClass;

class ShipConfigClass {
public:
    // Helper sounds on.
    static ShipConfigClass* Create() { return new ShipConfigClass(); }
    void SetFlag(bool helperSounds) { HelperSounds_ = helperSounds; }
    bool GetFlag() const { return HelperSounds_; }
    void Free() { delete this; }

private:
    ShipConfigClass() = default;
    ~ShipConfigClass() = default;
    bool HelperSounds_ = true;  // spawn the model's sounds at its helpers
};

// The unit for CM object name (render object built with modeA, modeB), in
// the mesh role, with parent as parent but not yet its child.
MultiroleBRUClass* CreateMultiroleBRUFromCM(const std::string& name, TBaseRenderUnit* parent, uint8_t modeA,
                                            uint64_t modeB, const TCMTreeRef& tree);
// Each listed name the tree has as a geometry object becomes a visible child
// of parent; the list ends at its length or at the first empty name.
void LoadAdSubObjects(TBaseRenderUnit* parent, const std::string& meshName, const TCMTreeRef& tree);

// The lamp class AddLamp makes; the scene sets it at start-up.
struct TBRUClass;
extern const TBRUClass* RE_LampClass;
