#pragma once
// Lasers: a textured beam between two moving units, drawn each frame
// between their current positions as one quad in view space, fading over its
// lifetime. At spawn it tests the beam against the ships once, spawns its
// impact bursts at the hit and fires the game's collision event. All lasers
// draw through one shared quad object.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fx/FX_Base.h"
#include "fx/FX_Bullet.h"
#include "fx/FX_Burst.h"
#include "render/RE_TEngine.h"

class IColliseDetect;
class TRenderObject;

class FXLaserClass : public FXBaseClass, public ILaserStart {
    YORV_BRU_CLASS(FXLaserClass)
public:
    void InitBRU(TBaseRenderUnit* parent) override;
    FXBaseClass* CreateFromLua(const std::string& id) override;
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void SetFromDescStruct(const FXDescrStruct* desc) override;
    void Tick(float dt) override;
    void RenderSelf() override;
    // A position source that goes, or loses its unit, is forgotten.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // Drops both positions.
    void Free() override;

    // ILaserStart: the unit of the start position.
    TEngineObject* GetFromBRU() override;

    // The ends from their positions (each only while it has one).
    void Follow();
    // The one hit test of the beam, 100 times its length.
    void TestHit();
    // The quad from a to b (view space) into the shared object; false when
    // both ends are on one screen point.
    bool BuildQuad(const TD3DXVector3& a, const TD3DXVector3& b);
    // The ends of the last frame in view space: through world x view.
    void ViewEnds(const TD3DXMatrix& view, TD3DXVector3& a, TD3DXVector3& b) const;
    // BuildQuad of those ends, as the laser draws itself.
    bool BuildViewQuad(const TD3DXMatrix& view);
    void Kill();

    // The beam's ends of the last frame, world space.
    const TD3DXVector3& GetStartPoint() const { return StartPoint_; }
    const TD3DXVector3& GetEndPoint() const { return EndPoint_; }
    void SetPoints(const TD3DXVector3& start, const TD3DXVector3& end)
    {
        StartPoint_ = start;
        EndPoint_ = end;
    }
    // Where the beam starts and ends (IID_IDynamicTargetPosition objects the
    // laser owns), nullptr when it has none.
    TEngineObject* GetStartPosition() const { return StartPosition_.Object(); }
    TEngineObject* GetEndPosition() const { return EndPosition_.Object(); }
    // New positions on unit at helper (empty: the unit itself).
    void SetStartPosition(TBaseRenderUnit* unit, const std::string& helper) { StartPosition_.Bind(this, unit, helper); }
    void SetEndPosition(TBaseRenderUnit* unit, const std::string& helper) { EndPosition_.Bind(this, unit, helper); }

    // The detector the laser asks instead of its game operations' one (not owned).
    void UseCollisionDetector(IColliseDetect* detector) { OwnDetector_ = detector; }

    float GetLifeTime() const { return LifeTime_; }
    float GetRemaining() const { return Remaining_; }
    uint32_t GetColor() const { return Color_; }
    uint32_t GetCurrentColor() const { return CurColor_; }
    void SetColor(uint32_t c) { Color_ = CurColor_ = c; }
    float GetThickness() const { return Thickness_; }
    void SetThickness(float t) { Thickness_ = t; }
    const std::vector<BurstData>* GetBursts() const { return Bursts_.get(); }
    // The corners of the last quad built (six vertices, view space).
    std::array<TD3DXVector3, 6> GetQuad() const
    {
        // A built quad's ends are apart on screen; none built yet: all zero.
        const float len = ScreenLength(QuadA_, QuadB_);
        float sx = 0, sy = 0;
        if (len != 0) SideOffset(QuadA_, QuadB_, len, QuadThickness_, sx, sy);
        return Corners(QuadA_, QuadB_, sx, sy);
    }

    // The shared quad object: made by the first laser, released before the
    // device goes (with the effect-unit manager).
    static TRenderObject* GetSharedQuad();
    static void FreeSharedQuad();

protected:
    ~FXLaserClass() override = default;

private:
    IColliseDetect* Detector();
    // BuildQuad's work, in line in both builders.
    bool QuadFrom(const TD3DXVector3& a, const TD3DXVector3& b);
    // The shared object's six vertices from a to b (len apart on screen),
    // out of line: the builders keep nothing on the stack without a device.
    [[gnu::noinline]] void FillSharedQuad(TD3DXVector3 a, TD3DXVector3 b, float len) const;
    // The quad's side offset from a to b (view space, len = |b - a| on
    // screen, not 0): the one sum both the build and GetQuad make.
    static void SideOffset(const TD3DXVector3& a, const TD3DXVector3& b, float len, float thickness, float& sx,
                           float& sy)
    {
        const float dx = (b.x - a.x) / len, dy = (b.y - a.y) / len;
        sx = dy * thickness * 0.5f;
        sy = -dx * thickness * 0.5f;
    }
    static float ScreenLength(const TD3DXVector3& a, const TD3DXVector3& b)
    {
        const float ddx = a.x - b.x, ddy = a.y - b.y;
        return std::sqrt(ddx * ddx + ddy * ddy);
    }
    // The quad's six corners: its ends a and b, each plus and minus the
    // side offset (sx, sy).
    static std::array<TD3DXVector3, 6> Corners(const TD3DXVector3& a, const TD3DXVector3& b, float sx, float sy)
    {
        const TD3DXVector3 v0{a.x + sx, a.y + sy, a.z}, v1{a.x - sx, a.y - sy, a.z};
        const TD3DXVector3 v2{b.x - sx, b.y - sy, b.z}, v3{b.x + sx, b.y + sy, b.z};
        return {v0, v1, v2, v2, v3, v0};
    }

    // What every frame reads and writes, side by side: the unit is over a
    // kilobyte, and with thousands of lasers each line of it is a miss.
    TFXPositionSource EndPosition_, StartPosition_;
    float LifeTime_ = 100, Remaining_ = 100;
    uint32_t Color_ = 0, CurColor_ = 0;
    float Thickness_ = 10;
    TD3DXVector3 StartPoint_{}, EndPoint_{};
    // The last quad built, as its ends and the thickness it had (28 bytes
    // where the corners take 72; with the side offset the fields above
    // spilled 4 bytes onto a third line, written every frame).
    TD3DXVector3 QuadA_{}, QuadB_{};
    float QuadThickness_ = 0;
    // Set-up and the hit test only.
    std::shared_ptr<std::vector<BurstData>> Bursts_;
    IColliseDetect* OwnDetector_ = nullptr;
};
