#pragma once
#include <cstdint>
#include <string>

#include "game/ge_objects.h"
#include "render/RE_Math.h"
// The game environment: the current planet system, the bodies of game
// objects, physics stepping of the objects of "obj" and the steering of the
// player's ship. Beside it the triggers, the distances between units and the
// attitudes of one object toward many.
class TBaseRenderUnit;
class WEPlanetSystemClass;

class TEnv {
public:
    TEnv() = default;
    // The planet system goes with the environment.
    ~TEnv();
    TEnv(const TEnv&) = delete;
    TEnv& operator=(const TEnv&) = delete;

    // False when no planet system is loaded.
    bool GetPlanetSystem(TBaseRenderUnit*& out) const;
    bool GetPlanetSystem(WEPlanetSystemClass*& out) const
    {
        out = PlanetSystem_;
        return out != nullptr;
    }
    // Frees the current planet system, then loads a new one from the CM
    // file name (its textures reloaded, helpers and spheres taken); true.
    bool LoadPlanetSystem(const std::string& name);
    // Frees the current planet system, when there is one.
    void DestroyPlanetSystem();
    void UnloadPlanetSystem() { DestroyPlanetSystem(); }
    // The body and flight unit of o from its mesh: a ship unit of the root
    // named after the mesh and the counter, then after o; containers start
    // drifting. False when no body could be made (reported).
    bool AddObjectAdv(TBaseGameSceneObject* o);
    // Steps the flight unit of every object of "obj" by dt ms and copies its
    // matrix into the body.
    void TickPhys(float dt);
    // Applies the ship controller to the player's ship.
    void ControlPlayerShip();
    // Units made by AddObjectAdv so far (their names' numbers).
    int32_t BodyCounter() const { return Counter_; }

private:
    WEPlanetSystemClass* PlanetSystem_ = nullptr;
    int32_t Counter_ = 0;
};

extern TEnv Env;

// A helper point of a location: its body is the helper named "max_name" in
// the location "location", as the scripts' getHelperHex finds it.
class TGameTrigger : public TBaseGameSceneObject {
    YORV_GAME_CLASS(TGameTrigger)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void Init(const std::string& name, TBaseGameObject* parent) override;
    // The body is the location's: it is let go, not released.
    void Delete() override;
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TGameTrigger() override = default;
};

// A point taken from a ship ("parentShip"): a helper of the root at the
// ship's position.
class TGameDinamicTrigger : public TBaseGameSceneObject {
    YORV_GAME_CLASS(TGameDinamicTrigger)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void Init(const std::string& name, TBaseGameObject* parent) override;
    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;

protected:
    ~TGameDinamicTrigger() override = default;
};

// The distance between the world positions of two units, rounded. Both
// must exist.
int32_t GetHexDistance(TBaseRenderUnit* a, TBaseRenderUnit* b);
// Hull to hull: the distance less both bounding radii, rounded (halves to
// even; negative when the spheres overlap); a missing unit is reported and
// gives 999999999.
int32_t GetHexRange(TBaseRenderUnit* a, TBaseRenderUnit* b);
// GetHexRange(to, from) for many units against one from, bit for bit and
// with the same reports: from's position and radius are read at the first
// range and kept until Forget (from may have moved since).
class THexRangesTo {
public:
    explicit THexRangesTo(TBaseRenderUnit* from) : From_(from) {}
    int32_t RangeOf(TBaseRenderUnit* to);
    void Forget() { Read_ = false; }

private:
    TBaseRenderUnit* From_;
    bool Read_ = false;
    TD3DXVector3 At_{};
    float Radius_ = 0;
};
// "GetHexRange(from, to) > limit" (Hull) or "GetHexDistance(from, to) >
// limit" (Centres) for one unit against many, answered exactly so: from's
// position and radius are read at the first test (a pass that only reads
// sees them unchanged), and the rounding becomes one comparison wherever the
// range and the limit are small enough for it to agree.
class THexReach {
public:
    enum class TKind { Hull, Centres };
    // A unit's position and (Hull) bounding radius, read once for many tests.
    struct TPlace {
        TD3DXVector3 At{};
        float Radius = 0;
    };
    THexReach(TBaseRenderUnit* from, float limit, TKind kind);
    bool Beyond(TBaseRenderUnit* to);
    // Beyond(to) for the place read from to (which must exist) in the same
    // pass.
    bool Beyond(const TPlace& to);
    static TPlace PlaceOf(TBaseRenderUnit* unit, TKind kind);

private:
    void ReadFrom();

    TBaseRenderUnit* From_;
    float Limit_;
    TKind Kind_;
    bool Read_ = false;
    TD3DXVector3 At_{};
    float Radius_ = 0;
    // Beyond when the unrounded range is over Edge_, or on it with EdgeIn_.
    bool Plain_ = false;
    double Edge_ = 0;
    bool EdgeIn_ = false;
};
// FractionAttitude(from, x) for one from against many in a pass that only
// reads: x's side enters it only through the target of x's "fraction" link,
// so the answer for each side met is kept.
class TAttitudesFrom {
public:
    explicit TAttitudesFrom(TBaseGameObject* from) : From_(from) {}
    float To(TBaseGameSceneObject* to);
    // True when To(to) would need no look-up that could fail (and report):
    // to's side is kept, or to has no fraction link.
    bool Known(TBaseGameSceneObject* to) const;

private:
    struct TKept {
        TEngineObject* Side = nullptr;
        float Attitude = 0;
    };
    TBaseGameObject* From_;
    TKept Kept_[4];
    int Next_ = 0;
};
// A helper "asmhelper" of the root at t + a x (a direction at angle b from
// the direction p -> t, turned about it at random).
TBaseRenderUnit* SpawnAsmHelper(const TD3DXVector3& p, const TD3DXVector3& t, float a, float b);
