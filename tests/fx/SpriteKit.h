#pragma once
// A world for the sprite tests: the effect world of FxKit with the sprite
// materials in Lua, an environment to draw in, a camera at the origin looking
// along +X, the render-operations maker, and sprites that are plain records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fx/FxKit.h"
#include "fx/FX_RenderOps.h"
#include "fx/FX_SpritesRenderer.h"
#include "render/RE_Viewport.h"
#include "render/TextureKit.h"

namespace spritekit {

// A sprite that is only its values.
class TSprite : public ISpriteRender {
public:
    TSprite() = default;
    TSprite(std::string name, TD3DXVector3 at, int32_t type = 1, ITexture* texture = nullptr)
        : Name(std::move(name)), Position(at), Type(type), Texture(texture)
    {
        Orientation._41 = at.x;
        Orientation._42 = at.y;
        Orientation._43 = at.z;
    }
    ~TSprite() override = default;
    const std::string& GetName() override { return Name; }
    float GetSize() override { return Size; }
    ITexture* GetTexture() override { return Texture; }
    void GetPosition(TD3DXVector3& out) override { out = Position; }
    uint32_t GetColor() override { return Color; }
    const TD3DXMatrix* CalcOrientation() override { return &Orientation; }
    void SetSortValue(float v) override { Sort = v; }
    float GetSortValue() override { return Sort; }
    int32_t GetMaterialType() override { return Type; }

    std::string Name;
    TD3DXVector3 Position{};
    int32_t Type = 1;
    ITexture* Texture = nullptr;
    float Size = 1;
    uint32_t Color = 0xFFFFFFFF;
    float Sort = -1;
    TD3DXMatrix Orientation = IdentityMatrix;
};

// The sprite materials: additive, modulated by the vertex colour.
inline const char* SpriteMaterials = R"lua(
local function m(id) return { id = id, texture_technique = 60, diffuse_color = "FFFFFF", specular_color = "000000",
  ambient_color = "000000", emissive_color = "000000", power = 0,
  diffuse_map = { name = "general/checker", mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 0 } } end
materials = { checker = m("1"), fx_burst = m("2"), fx_smoke_blend = m("3"), fx_lamp = m("4"), fx_smoke_alpha = m("5") }
)lua";

class TSpriteTest : public fxkit::TFxTest {
protected:
    void SetUp() override
    {
        fxkit::TFxTest::SetUp();
        Data.Make();
        Run(SpriteMaterials);
        SavedMaker_ = BRUComponentMakers().RenderOps;
        FX_InstallRenderOpsMaker();
        TD3DViewport9 rect{0, 0, 800, 600, 0, 1};
        Root->GetViewports()->SetViewport(0, rect);
        Root->GetViewports()->SetCamera(0, &Camera);
        RootViewports = Root->GetViewports();
        // An empty frame: the root has seen its environment.
        Root->RenderBefore();
        Log->Clear();
    }
    void TearDown() override
    {
        fxkit::TFxTest::TearDown();
        Data.Drop();
        BRUComponentMakers().RenderOps = SavedMaker_;
    }
    RenderOpsClass* Ops() { return dynamic_cast<RenderOpsClass*>(Root->GetRenderOps()); }
    // The draw calls' primitive counts, in order.
    std::vector<uint32_t> DrawnPrimitives() const
    {
        std::vector<uint32_t> out;
        for (const std::string& c : Log->Calls())
            if (c.rfind("DrawIndexedPrimitive(", 0) == 0) {
                const size_t comma = c.rfind(',');
                out.push_back(uint32_t(std::stoul(c.substr(comma + 1))));
            }
        return out;
    }

    texkit::TDataFolder Data;
    roottest::TEnvironmentScope World;
    roottest::TLookCamera Camera{{0, 0, 0}, {100, 0, 0}, 75.0f};

private:
    IRenderOps* (*SavedMaker_)(TBaseRenderUnit*) = nullptr;
};

}  // namespace spritekit
