#pragma once
// Planets: world bodies of the planet system, children of the environment.
//
// - PlanetClass: a body or one of its atmosphere layers. Planets live in a
//   space scaled down by Scale (1000): their position and the eye are divided
//   by it and they get their own near and far planes, so bodies many
//   thousands of units across fit the depth range;
// - AtmosphereClass: what a body or layer draws (levels of detail, turning
//   about its x axis, halos bent each frame towards the visible edge).
//
// The game object behind a planet is read through the world links
// (GameObjectText); its model settings from the script table spacemodel.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_LOD.h"

class IEnvironment;
class IVertexBuffer;

// Flag word 1 high bits: every planet unit, and a unit drawing a halo layer.
inline constexpr uint64_t BRU_PLANETUNIT = 0x400ull << 32;
inline constexpr uint64_t BRU_PLANETHALO = 0x10ull << 32;

class PlanetClass;

class AtmosphereClass {
public:
    enum : int32_t { KindBody = 1, KindLayer = 2, KindHalo = 3 };

    AtmosphereClass() = default;
    ~AtmosphereClass();
    AtmosphereClass(const AtmosphereClass&) = delete;
    AtmosphereClass& operator=(const AtmosphereClass&) = delete;

    // One level-of-detail set of geomobject from tree, set up for kind; the
    // phase and rps come from the script values prefix.phase / prefix.rps.
    void Create(PlanetClass* owner, const std::string& prefix, const TD3DXColor& emissive, int32_t kind,
                const std::string& geomobject, const TCMTreeRef& tree);
    void SetPhase(float angle) { Phase = angle; }
    // Turns per second.
    void SetRPS(float rps) { RPS = rps; }
    // dt in milliseconds; the phase stays within [0, 2 pi).
    void Tick(float dt);
    // The render object to draw for the apparent size; a halo is bent first.
    // False when there is none.
    bool SelectRO(TRenderObject*& ro, const TD3DXVector3& eye, float radius, const TD3DXVector3& centre, float size);
    // A halo's render object draws from its own buffer again.
    void RestoreSource(TRenderObject* ro);

    int32_t Kind = 0;
    TBRULOD* LOD = nullptr;
    float Phase = 0;
    float RPS = 0;
    TD3DXMatrix Rotation = IdentityMatrix;
    TD3DXMatrix AxisMatrix = IdentityMatrix;
    PlanetClass* Owner = nullptr;
    IVertexBuffer* HaloBuffer = nullptr;
    IVertexBuffer* SourceBuffer = nullptr;

private:
    void BendHalo(TRenderObject* ro, float angle);
    TEngineObject* HaloObject_ = nullptr;  // the copy's engine object
    std::vector<TD3DXVector3> SourcePositions_;  // read once with the copy
    std::vector<TD3DXVector3> HaloAxes_;         // per vertex: unit turning axis x, y; 1 / |p|
};

class PlanetClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(PlanetClass)
public:
    void RenderSelf() override;
    void SmartTransform(const TD3DXMatrix* parentWorld) override;
    void InitBRU(TBaseRenderUnit* parent) override;
    // Inside when the eye is within twice the scaled radius, else within the
    // screen widened by the projected radius; stores screen position and size.
    bool IsInView() override;
    void GetBounds(TD3DXVector3* localCentre, TD3DXVector3* worldCentre, float* radius) override;
    void GetBoundingSphere(BoundingSphereStruct*& sphere) override;
    // Mask 2: the suns; mask 4: the lamp children; positions in planet space.
    void SetupLights(uint64_t mask) override;
    // The atmosphere turns unless the game is paused.
    void Tick(float dt) override;
    void Free() override;

    // The body of game object objName and its layers, placed at the
    // environment tree's object of the game object's max_name.
    bool Build(const TCMTreeRef& tree, const std::string& objName, IEnvironment* environment);
    // The world matrix scaled into planet space (translation too).
    TD3DXMatrix ScaledWorld();
    float GetScale() const { return Scale; }
    AtmosphereClass* GetAtmosphere() const { return Atmosphere.get(); }
    const std::string& GetMaxName() const { return MaxName; }
    const std::string& GetObjectName() const { return ObjectName; }

    std::string MaxName;
    std::string ObjectName;
    TCMTreeRef ModelTree;
    float Scale = 1000.0f;
    std::unique_ptr<AtmosphereClass> Atmosphere;

protected:
    ~PlanetClass() override = default;

private:
    PlanetClass* MakeLayer(const std::string& sm, int32_t index, const TD3DXColor& emissive);
};

// The script expression of a planet's spacemodel entry: spacemodel[<quoted key>].
std::string SpaceModelExpr(const std::string& key);
