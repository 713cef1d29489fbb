#pragma once
// Game objects on bare render units at given points: what the HUD and range
// benchmarks track.
#include <string>
#include <vector>

#include "game/ge_BGU.h"
#include "game/ge_objects.h"
#include "game/ge_pools.h"
#include "render/RE_BaseRenderUnit.h"

namespace benchhud {

// A bare render unit placed at a point, its world matrix made.
inline TBaseRenderUnit* MakePlacedUnit(const TD3DXVector3& p)
{
    auto* u = static_cast<TBaseRenderUnit*>(TBaseRenderUnit::Class().Init(nullptr));
    TD3DXMatrix m = IdentityMatrix;
    m._41 = p.x;
    m._42 = p.y;
    m._43 = p.z;
    u->SetBaseMatrix(m);
    u->SmartTransform(nullptr);
    return u;
}

// Game objects under "obj", each on its own render unit placed at a point.
struct TPlacedObjects {
    std::vector<TBaseRenderUnit*> Units;

    TBaseGameSceneObject* MakeObject(const std::string& name, const TD3DXVector3& p)
    {
        TBaseRenderUnit* u = MakePlacedUnit(p);
        Units.push_back(u);
        auto* o = NewGameNode<TBaseGameSceneObject>(name, GetRootList("obj"));
        o->OnCreated()->Deactivate();
        o->SetBRUHex(u);
        return o;
    }
    void FreeUnits()
    {
        for (TBaseRenderUnit* u : Units)
            if (u->DiscardBRU()) u->Free();
        Units.clear();
    }
};

}  // namespace benchhud
