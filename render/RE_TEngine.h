#pragma once
// The root render unit "3DEngine": the top of the render-unit tree and the
// frame's device work.
//
// - builds the render list layer by layer and pass by pass, and runs it;
// - clears, draws, cleans dead units out of the tree after a drawn frame;
// - brackets the scene (BeginScene / EndScene) and presents it;
// - optionally draws into a texture and then onto the back buffer;
// - owns the viewport list (with the light manager) and the frame capture;
// - takes a requested screenshot right after presenting.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_D3D.h"
#include "render/RE_ObjManager.h"
#include "render/RE_RenderList.h"
#include "render/RE_Viewport.h"

class CaptureClass;
class ShaderClass;
class TRenderObject;
class TRenderTargetNode;

// The post-process controller: the pixel shader of the mode last set, for
// the quad the render-to-texture path ends with.
class IPostEffectController {
public:
    virtual ShaderClass* GetShader() = 0;

protected:
    virtual ~IPostEffectController() = default;
};

// What the root asks of its components from the subsystems above: the
// per-frame ship cache of its game operations, the batched renderers of its
// render operations, and a laser effect's start object.
class IShipsCache {
public:
    virtual void ClearShipsCache() = 0;

protected:
    virtual ~IShipsCache() = default;
};
// The ship-list operations of the root's game operations: the ships the game
// made, the per-frame ship cache and finds by string id. Lists hold units the
// operations are subscribed to, so a freed unit leaves them at once.
inline constexpr TGUID IID_IShipsOps = {0x27FDB68F, 0x765F, 0x41D0, {0x84, 0x62, 0x30, 0xC1, 0x03, 0x26, 0x6B, 0x0A}};
class IShipsOps {
public:
    // A new ship under the operations' unit, built from the model.
    virtual TBaseRenderUnit* CreateShipBRU(const std::string& model, const std::string& name) = 0;
    // A new list, owned by the caller: the unit and every descendant with a
    // bit of mask that is not BRU_UNDEFINED.
    virtual void GetShipsList(std::vector<TBaseRenderUnit*>& list, uint64_t mask) = 0;
    // The cached list of mask, made on first use in a frame; valid until the
    // cache is cleared or one of its units is freed.
    virtual const std::vector<TBaseRenderUnit*>& GetCachedShipsList(uint64_t mask) = 0;
    // A number the cached list of mask keeps while its units stay the same
    // ones in the same order, given to no other list, ever (0: none known).
    // Read after GetCachedShipsList.
    virtual uint64_t CachedShipsListStamp(uint64_t mask) { return 0; }
    virtual const std::vector<TBaseRenderUnit*>& GetCreatedShips() = 0;
    virtual bool FindBRUByName(const std::string& name, TBaseRenderUnit*& unit) = 0;
    // False, and unit cleared, unless unit is still a live ship.
    virtual bool FindShipBRU(TBaseRenderUnit*& unit) = 0;
    // The same for the unit of a handle: a freed ship's handle is never a
    // ship again, whatever now lives at its address.
    virtual bool FindShipBRUByHandle(uint32_t id, TBaseRenderUnit*& unit) = 0;
    virtual bool FindBRUByPartOfName(const std::string& text, TBaseRenderUnit*& unit) = 0;
    virtual void ClearShipsCache() = 0;

protected:
    virtual ~IShipsOps() = default;
};
// Flag word 1 bits of ship-like units (ships, turrets, wings and cannons).
inline constexpr uint64_t BRU_SHIPLIKE = 0x40006;

class IBatchRenderers {
public:
    // Every renderer slot that is set draws.
    virtual void DrawRenderers() = 0;

protected:
    virtual ~IBatchRenderers() = default;
};
class ILaserStart {
public:
    // The object at which the laser starts (nullptr without one).
    virtual TEngineObject* GetFromBRU() = 0;

protected:
    virtual ~ILaserStart() = default;
};

// The 3D cursor's class; the scene sets it at start-up (nullptr: no cursor).
extern const TBRUClass* RE_CursorClass;

// Flag word 1 bit of laser effect units.
inline constexpr uint64_t BRU_LASER = 1ull << 30;

class TEngineClass : public TBaseRenderUnit {
    YORV_BRU_CLASS(TEngineClass)

    TEngineClass();
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;

    // BRU_ROOT named "3DEngine": viewport list with viewport 0, render list,
    // cursor, game operations.
    void InitBRU(TBaseRenderUnit* parent) override;
    // Marked BRU_UNDEFINED first: a cursor that re-attaches itself to the
    // root must not do so to a root that is going away.
    bool DiscardBRU() override;
    // The root itself is never listed.
    bool IsSkippedInPass(uint16_t pass) override { return true; }
    // The root's own render states.
    void RenderSelf() override { RenderExtra(); }
    // Builds and runs the render list.
    void RenderBefore() override;
    // Last tick and total time, ms.
    void Tick(float dt) override;

    // The device holder: RE_InitDevices runs through it.
    D3DRoutineClass D3DRoutine;

    // Device clears of the target (ARGB) and of the depth buffer.
    void ClearTarget(TD3DColor colour);
    void ClearZBuffer(float z);
    // Drawing classes count every unit they draw.
    void IncRenderCount() { ++DrawnCount_; }
    int32_t GetRenderCount() const { return DrawnCount_; }
    // Viewport 0 from the device, its camera, the device capabilities; once,
    // and only when the device exists.
    void CreateDrawObjects();
    void EnableRenderToTexture(bool on);
    // Guarded: a second BeginScene and an EndScene outside a scene do nothing.
    void BeginScene();
    void EndScene();
    // One frame of 3D drawing.
    void RenderFrame();
    // Shows the frame; then the frame capture's read-back and a requested
    // screenshot.
    void Present();
    // Dead units out of the tree and the nil slots, in one walk.
    void CleanUp();
    gfx::IDevice* GetDevice() const { return d3dd.get(); }
    D3DRoutineClass& GetD3DRoutine() { return D3DRoutine; }
    // The list entries go to: the frame's list, or while the frame's passes
    // are listed together, the list of the pass being listed.
    std::vector<RenderListUnitClass>& GetRenderList() { return *ListTarget_; }
    using TBaseRenderUnit::GetRenderList;
    void AppendToRenderList(TBaseRenderUnit* unit, uint16_t kind) { ListTarget_->push_back({kind, unit}); }
    // Sends appends to list while it lives (TBaseRenderUnit::RenderInAllPasses).
    class TListTarget {
    public:
        TListTarget(TEngineClass& root, std::vector<RenderListUnitClass>& list) : Root_(root), Saved_(root.ListTarget_)
        {
            root.ListTarget_ = &list;
        }
        ~TListTarget() { Root_.ListTarget_ = Saved_; }
        TListTarget(const TListTarget&) = delete;
        TListTarget& operator=(const TListTarget&) = delete;

    private:
        TEngineClass& Root_;
        std::vector<RenderListUnitClass>* Saved_;
    };
    // The ship-list operations of the root's game operations (nullptr
    // without them); the three calls below forward to them.
    IShipsOps* GetShipsOps();
    TBaseRenderUnit* CreateShipBRU(const std::string& model, const std::string& name);
    bool FindBRUByName(const std::string& name, TBaseRenderUnit*& unit);
    bool FindShipBRU(TBaseRenderUnit*& unit);
    bool FindShipBRUByHandle(uint32_t id, TBaseRenderUnit*& unit);
    // The first direct child that is a laser starting at unit.
    bool GetLaserByFromBRU(TBaseRenderUnit* unit, TBaseRenderUnit*& laser);
    // The capture texture and the capture object (once); the per-frame copy on or off.
    void EnableCopyRenderDataToTexture(bool on);
    void StartCapture();
    void StopCapture();
    // 0 and the cursor, or -1 without one.
    int32_t GetCursor(TBaseRenderUnit*& cursor) const;
    // Whether the last listing found an environment.
    bool HasEnvironment() const { return HasEnvironment_; }
    void SetPostEffectController(IPostEffectController* controller) { PostEffectController_ = controller; }
    void RequestScreenshot() { ScreenshotRequested_ = true; }
    // Only with the settings' post-processing byte: on (re)loads the chain
    // for the viewport's size, off disables it.
    void InitPostProcess(bool on, const std::string& parameters);

    TViewportClass* GetViewports() const { return Viewports_.get(); }
    int32_t GetOwnViewportKey() const { return OwnViewportKey_; }
    bool InScene() const { return (FrameState_ & 1) != 0; }
    bool DrawObjectsCreated() const { return DrawObjectsCreated_; }
    bool IsCaptureOn() const { return CaptureOn_; }
    bool IsRenderToTexture() const { return RenderToTexture_; }
    bool IsScreenshotRequested() const { return ScreenshotRequested_; }
    CaptureClass* GetCapture() const { return Capture_; }
    const gfx::TCaps& GetCaps() const { return Caps_; }
    float GetLastTick() const { return LastTick_; }
    float GetTotalTime() const { return TotalTime_; }
    TRenderObject* GetQuad(int i) const { return i == 0 ? Quad1_ : Quad2_; }
    const std::shared_ptr<gfx::ITexture>& GetRenderTexture(int i) const { return i == 0 ? Tex1_ : Tex2_; }

protected:
    ~TEngineClass() override;

private:
    void MakeQuad(TRenderObject*& quad, const std::shared_ptr<gfx::ITexture>& texture,
                  std::unique_ptr<TRenderTargetNode>& node, int32_t technique, uint32_t colour, float width,
                  float height);

    uint64_t FrameState_ = 0;  // bit 0: inside a scene
    gfx::TCaps Caps_;
    // Entries by value, reused every frame: no slot to fetch and give back
    // per entry, and the run reads them in one sequential sweep.
    std::vector<RenderListUnitClass> RenderList_;
    std::vector<RenderListUnitClass>* ListTarget_ = &RenderList_;
    std::vector<RenderListUnitClass> PassLists_[4];  // storage kept across frames
    std::vector<uint32_t> Drawing_;  // the drawing entries' places in the list, storage kept too
    int32_t DrawnCount_ = 0;
    bool CaptureOn_ = false;
    float LastTick_ = 0;   // ms
    float TotalTime_ = 0;  // ms
    CaptureClass* Capture_ = nullptr;
    TBaseRenderUnit* Cursor_ = nullptr;
    bool HasEnvironment_ = false;
    IPostEffectController* PostEffectController_ = nullptr;
    bool ScreenshotRequested_ = false;
    bool RenderToTexture_ = false;
    bool DrawObjectsCreated_ = false;
    std::unique_ptr<TRenderTargetNode> Node1_, Node2_;
    std::shared_ptr<gfx::ITexture> Tex1_, Tex2_, CaptureTex_;
    std::shared_ptr<gfx::ISurface> Tex1Surface_, Tex2Surface_, CaptureSurface_;
    TRenderObject* Quad1_ = nullptr;
    TRenderObject* Quad2_ = nullptr;
    uint32_t Quad2Colour_ = 0x80808080;
    int32_t Quad1Technique_ = 133;
    int32_t Quad2Technique_ = 20;
    std::unique_ptr<TViewportClass> Viewports_;
    int32_t OwnViewportKey_ = 0;
};

// The one root render unit, made at start-up.
extern TEngineClass* TEngine;

// engine_CaptureOn, engine_CaptureOff and engine_UpdatePostProcess; the core calls it before LUA_Init.
void RE_RegisterScriptFunctions();
