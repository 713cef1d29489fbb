#pragma once
// The sprite renderers: every visible particle of a frame is drawn through
// them instead of one by one.
//
// - QuadsRendererClass: writes camera-facing textured quads into one of four
//   prebuilt render objects (the swap manager "quads") and draws them;
// - SpritesRendererClass: a batch renderer of one sprite material; groups its
//   clients by texture and draws each group as one batch;
// - SpritesRendererDRClass: the depth sorter; orders the frame's sprites far
//   to near and hands them, run by run of equal material, to the four batch
//   renderers.
// The client tables are fixed at construction: a frame allocates nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Buffers.h"
#include "render/RE_FXServices.h"
#include "render/RE_ObjManager.h"

class TRenderObject;
class ITexture;

class QuadsRendererClass : public TEngineObject {
public:
    // capacity quads a render object; its material comes from the script
    // material textureName (falling back to "checker").
    QuadsRendererClass(uint32_t capacity, std::string textureName);
    const char* ClassName() const override { return "QuadsRendererClass"; }
    // Frees the render objects.
    void Free() override;

    // The four render objects with their indices and texture coordinates.
    void CreateBuffers(gfx::IDevice* device);
    // The next render object becomes current, emptied.
    void BeginBatch();
    void SetTexture(ITexture* texture) { Texture_ = texture; }
    // size: the edge length; a quad beyond the capacity is dropped.
    void AddQuad(uint32_t colour, const TD3DXMatrix& m, float size);
    // Uploads the batch and draws it with the current texture.
    void Render();
    // False (and a fatal report) before CreateBuffers.
    bool CheckRO();

    TRenderObject* GetCurrent() const { return RO_; }
    uint32_t GetQuadCount() const { return Quads_; }
    uint32_t GetCapacity() const { return Capacity_; }

protected:
    ~QuadsRendererClass() override = default;

private:
    uint32_t Capacity_;
    std::string TextureName_;
    SwapManagerClass Swap_{"quads"};
    TRenderObject* RO_ = nullptr;
    ITexture* Texture_ = nullptr;
    uint32_t Quads_ = 0;
    // The batch is written here and uploaded once, in Render: a lock a quad
    // would be a device upload a quad.
    std::vector<TVertexDiffuseTex1> Staging_;
};

class SpritesRendererClass : public TBaseRenderUnit, public IRendererOps {
    YORV_BRU_CLASS(SpritesRendererClass)
public:
    static constexpr int32_t ClientCapacity = 2001;
    static constexpr uint32_t QuadCapacity = 2000;

    // The batch renderer of material name under the root render unit
    // (parent), which keeps it as a child; nullptr after a refusal.
    static SpritesRendererClass* Create(TBaseRenderUnit* parent, const std::string& name);

    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;
    // Renderers are made with their name only.
    void Init(TBaseRenderUnit* parent) override;
    void RenderSelf() override;
    void SmartTransform(const TD3DXMatrix*) override {}
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    // The frame's clients are drawn: the tables are emptied.
    void RenderAfter() override;

    // IRendererOps
    int32_t AddClient(ISpriteRender* client) override;
    void Clear() override;
    void Release() override { TBaseRenderUnit::Release(); }
    void Render() override { RenderSelf(); }

    const std::string& GetMaterialName() const { return MaterialName_; }
    int32_t GetClientCount() const { return Count_; }
    QuadsRendererClass* GetQuads() const { return Quads_; }

protected:
    ~SpritesRendererClass() override = default;

private:
    struct TClient {
        uint64_t Key;    // the texture node's handle id: groups repeat exactly
        uint32_t Order;  // submission order, for equal keys
        ISpriteRender* Client;
        ITexture* Texture;
    };
    std::string MaterialName_;
    QuadsRendererClass* Quads_ = nullptr;
    std::unique_ptr<TClient[]> Clients_;
    int32_t Count_ = 0;
};

// The four batch renderers by material, so no caller can mix up their order.
struct TSpriteRenderers {
    IRendererOps* Burst = nullptr;       // "fx_burst": plain particles
    IRendererOps* SmokeBlend = nullptr;  // "fx_smoke_blend": material 3
    IRendererOps* Lamp = nullptr;        // "fx_lamp": material 5
    IRendererOps* SmokeAlpha = nullptr;  // "fx_smoke_alpha": material 4
};

class SpritesRendererDRClass : public TBaseRenderUnit, public IRendererOps {
    YORV_BRU_CLASS(SpritesRendererDRClass)
public:
    static constexpr int32_t ClientCapacity = 20001;

    // The sorter under the root render unit (parent); nullptr after a refusal.
    static SpritesRendererDRClass* Create(TBaseRenderUnit* parent, const TSpriteRenderers& renderers);

    bool QueryInterface(const TGUID& iid, void** out) override;
    // A freed batch renderer's reference is cleared.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Init(TBaseRenderUnit* parent) override;
    void RenderSelf() override;
    void SmartTransform(const TD3DXMatrix*) override {}
    TBaseRenderUnit* CreateCopy(const TBRUClass& cls, TBaseRenderUnit* parent) override;
    void RenderAfter() override;

    // IRendererOps
    int32_t AddClient(ISpriteRender* client) override;
    void Clear() override;
    void Release() override { TBaseRenderUnit::Release(); }
    void Render() override { RenderSelf(); }

    int32_t GetClientCount() const { return Count_; }
    const TSpriteRenderers& GetRenderers() const { return Renderers_; }
    // The renderer of a material type (nullptr when it is gone).
    IRendererOps* RendererFor(int32_t materialType) const;

protected:
    ~SpritesRendererDRClass() override = default;

private:
    struct TClient {
        float Sort;      // distance along the view line
        uint32_t Order;  // submission order, for equal distances
        ISpriteRender* Client;
    };
    TSpriteRenderers Renderers_;
    std::unique_ptr<TClient[]> Clients_;
    int32_t Count_ = 0;
    // The eye and view direction of this frame, read with its first client.
    TD3DXVector3 Eye_{}, Direction_{1, 0, 0};
};
