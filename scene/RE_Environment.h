#pragma once
// The environment: what is infinitely far or planet-sized around the
// player, drawn first with the eye at the origin, then the depth buffer is
// cleared so the world in front is never hidden by it.
//
// - TEnvironmentClass: sky and star field (a TStarsClass child), suns, the
//   dust unit and the settings record the rest of the engine reads;
// - TSunsClass: a light source for the lights set-up and a flare anchor;
// - DustClass: streaks of dust around the camera;
// - LensflareClass, LensClass: a sun's flare of screen-space squares.
#include <cstdint>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_SceneLinks.h"

inline constexpr TGUID IID_IEnvironment = {0xBEFD6824, 0x1D55, 0x42BD, {0x94, 0x63, 0xF5, 0x71, 0x92, 0x7B, 0x5C, 0xE1}};

class IEnvironment {
public:
    // The sky's key in the script table mesh; an empty one is fatal.
    virtual void GetSkyLuaMeshName(std::string& name) = 0;

protected:
    virtual ~IEnvironment() = default;
};

// Flag word 1 high bits of the environment and the sun.
inline constexpr uint64_t BRU_ENVIRONMENT = 0x1000000ull << 32;
inline constexpr uint64_t BRU_SUN = 0x1000ull << 32;

class TEnvironmentClass : public TBaseRenderUnit, public IEnvironment {
    YORV_BRU_CLASS(TEnvironmentClass)
public:
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Forgets the suns and the dust and zeroes the settings.
    void Free() override;
    // Its render states, then the camera's transforms with the eye at the origin.
    void RenderSelf() override;
    void InitBRU(TBaseRenderUnit* parent) override;
    // The normal transforms again, then the depth buffer cleared to 1.
    void RenderAfter() override;
    // In the solid pass of its own layer also a render-states entry.
    void RenderInList(int16_t layer, uint16_t pass) override;

    // Builds the whole environment from the CM file path.
    void LoadEnvironment(const std::string& path);
    // A PlanetClass child built for the game object name; false after a report.
    bool AddPlanet(const std::string& name, TBaseRenderUnit*& planet);
    // False (nullptr) before LoadEnvironment.
    bool GetCM(TCMTreeRef& tree) const;
    void GetSkyLuaMeshName(std::string& name) override;
    void GetCMFileName(std::string& path) const { path = EnvironmentSet.FileName; }
    TBaseRenderUnit* GetDust() const;

    TEnvironmentSet EnvironmentSet;

protected:
    ~TEnvironmentClass() override = default;

private:
    uint32_t DustHandle_ = 0;  // the dust is the root's child, not ours: kept by handle
};

class TSunsClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(TSunsClass)
public:
    // Leaves the environment's list of suns.
    void Free() override;
    void Init(TBaseRenderUnit* parent) override;

    // Takes the light of that name from tree.
    void Build(const TCMTreeRef& tree, const std::string& lightName);
    // The colour word as a colour (the specular colour of its light).
    void GetColor(TD3DXColor& color) const { color = D3DColorToColor(ColorWord); }

    TD3DColor ColorWord = 0;  // nothing sets it
    TD3DXColor Color;         // the CM light's colour

protected:
    ~TSunsClass() override = default;

private:
    uint32_t EnvironmentHandle_ = 0;
};

// A unit that goes when the unit it belongs to is freed.
class TFollowerUnit : public TBaseRenderUnit {
public:
    // The owner freed: this unit releases itself.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void RenderSelf() override {}
    void Follow(TBaseRenderUnit* owner);
    TBaseRenderUnit* GetOwner() const { return Owner_; }

protected:
    ~TFollowerUnit() override = default;

private:
    TBaseRenderUnit* Owner_ = nullptr;
};

// --- Dust ---------------------------------------------------------------------------------------

inline constexpr TGUID IID_IDust = {0xC64B77AE, 0x1F2B, 0x43CF, {0xA3, 0x01, 0x28, 0xA6, 0xB3, 0xE6, 0x3E, 0xCC}};

class IDust {
public:
    // The settings of mesh[<name>].DustParticles; true.
    virtual bool DustLoadFromLua(const std::string& name) = 0;

protected:
    virtual ~IDust() = default;
};

// Flag word 1 bit of the dust unit.
inline constexpr uint64_t BRU_DUST = 0x10000;

// The dust around the camera: a fixed random cloud per cell of a cubic
// grid, the eight cells around the eye kept filled by moving the cells left
// behind; every point within the shell between the inner and outer radius
// is drawn as a streak along the camera's motion, brightest mid-shell.
class DustClass : public TFollowerUnit, public IDust {
    YORV_BRU_CLASS(DustClass)
public:
    static constexpr int32_t CellCount = 8;
    struct TCell {
        int32_t X = 65535, Y = 65535, Z = 65535;  // cell coordinates
        bool InUse = false;
    };

    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;
    void RenderSelf() override;
    void InitBRU(TBaseRenderUnit* parent) override;
    // dt in milliseconds.
    void Tick(float dt) override;

    // count points (count / 8 a cell), the shell's radii; a new cloud.
    void Setup(int32_t count, float outer, float inner);
    // The dust goes when the environment goes.
    void SetEnvironment(TBaseRenderUnit* env) { Follow(env); }
    bool DustLoadFromLua(const std::string& name) override;
    void UpdateCamera(IViewportCamera* camera);
    // Moves the cells to the camera and fills the vertices now.
    void BuildGeometry();
    // Fills the vertices from the last tick's build if no draw has yet
    // (a tick only moves the cells and keeps what the fill reads).
    void FillPendingGeometry();
    // Points written by the last build (filled first if it is pending).
    int32_t DrawnPoints();

    // The script expression of the sky's dust settings.
    static std::string DustEntryExpr(const std::string& skyName);

    int32_t PointsPerCell = 0;
    int32_t PointCount = 0;
    float OuterRadius = 0;
    float InnerRadius = 0;
    float FadeBand = 0;
    float CellSize = 0;
    TCell Cells[CellCount];
    std::vector<TD3DXVector3> Points[CellCount];  // offsets inside the cell
    int32_t CameraCell[3] = {0, 0, 0};
    TD3DXVector3 CameraPos, PrevCameraPos;
    TD3DXVector3 CameraTarget, PrevCameraTarget;  // kept, not drawn with
    TD3DXMatrix CameraMatrix = IdentityMatrix, PrevCameraMatrix = IdentityMatrix;
    TD3DColor BaseColor = 0xFF302020;
    float StreakLength = 0;
    float DecayConstant = 4000;  // read, not used
    float LenghDecayConstant = 1500;
    float DustLen = 15;
    TRenderObject* RO = nullptr;

protected:
    ~DustClass() override = default;

private:
    // What a build's fill reads, as the build left it.
    struct TFill {
        TD3DXVector3 CameraPos;
        TD3DXMatrix Moved;  // the last camera's eye matrix to this one's
        float InnerRadius, OuterRadius, FadeBand, StreakLength, LenghDecayConstant;
        TD3DColor BaseColor;
        TD3DXVector3 Origins[CellCount];
    };
    void FreeRO();
    // The cells moved to the camera and the fill's inputs kept.
    void PlanGeometry();
    void Fill(const TFill& fill);

    TFill Fill_{};
    // A fill's points in the shell, in the cells' order, before its lock.
    struct TShellPoint {
        TD3DXVector3 Point;
        float Distance;
    };
    std::vector<TShellPoint> Shell_;
    bool FillPending_ = false;
    int32_t DrawnPoints_ = 0;
};

// --- Lens flare ----------------------------------------------------------------------------------

// One square of a flare, in screen pixels, on the line from the sun through
// the screen centre; fades in and out over 300 ms.
class LensClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(LensClass)
public:
    void Free() override;
    void RenderSelf() override;
    void InitBRU(TBaseRenderUnit* parent) override;
    // p is the sun's screen point: the lens goes RelativePos x delta x 2 of
    // the way from it to the viewport's centre.
    void SetPosition(const TD3DXVector3& v) override;
    // Colour and fade; dt in milliseconds.
    void Tick(float dt) override;

    // On: the lens fades in; off: out.
    void SetFading(bool on) { FadeSpeed = on ? -1.0f : 1.0f; }
    void SetQuad(TD3DColor colour, float left, float top, float right, float bottom);
    // "Fx\" + name from the texture manager.
    void SetTexture(const std::string& name);

    float RelativePos = 0;
    float RelativeDelta = 1.5f;
    float RelativeSize = 1;
    TRenderObject* RO = nullptr;
    TD3DXColor BaseColor;
    TD3DXColor CurrentColor = {1, 1, 1, 1};
    float FadeSpeed = 1;
    float FadeLimit = 0.3f;
    float Fade = 0;    // 0..FadeLimit
    float Size = 600;  // pixels

protected:
    ~LensClass() override = default;
};

// A sun's lens flare: its lenses are its children.
class LensflareClass : public TFollowerUnit {
    YORV_BRU_CLASS(LensflareClass)
public:
    void RenderSelf() override;
    void InitBRU(TBaseRenderUnit* parent) override;

    // The flare goes when the sun goes.
    void SetSun(TBaseRenderUnit* sun) { Follow(sun); }
    TBaseRenderUnit* GetSun() const { return GetOwner(); }
    bool AddLens(LensClass*& lens);
    // Lenses from fx[<light name>].lens, their sizes and colour, and the
    // flare placed at the sun's sphere.
    void LoadFromLua(const BoundingSphereStruct& sphere, const std::string& lightName, TD3DColor colour);
    void SetRelativeDelta2(float delta);
    void SetOnlyBaseColor(TD3DColor colour);
    // Each lens's size := flare size x its RelativeSize (value is not used).
    void SetSize(float value);
    void BeginFading(bool on);
    void SetLensPositions(const TD3DXVector3& p);
    // A solid planet or a listed ship on the segment from the eye to the sun.
    bool IsOccluded();
    const std::string& GetLightName() const { return LightName_; }
    std::vector<LensClass*> Lenses() const;

    float FlareSize = 600;
    LensflareClass* Flare = nullptr;  // the flare the frame logic drives: itself

protected:
    ~LensflareClass() override = default;

private:
    // False after the operation's report: a child that is no lens, or (when
    // countReported) a child list that exists but is empty.
    bool CheckLenses(const char* operation, bool countReported);
    std::string LightName_;
    bool HadLenses_ = false;  // the child list exists once a lens was added
};

// The three bitmap paths of a CM file path ("" without a folder).
void EnvironmentBitmapPaths(const std::string& path, TEnvironmentSet& set);
