#pragma once
// Effects drawn by the OpenGL device and read back: the effect library in
// Lua with the sprite materials, a data folder, the root with a camera at
// the origin looking along +X (Z up: world y runs to the right on screen),
// a white ambient light and no suns, and a ship unit to carry effects. Runs
// headless on Mesa (SDL_VIDEODRIVER=offscreen); skips without a context.
// A test sets its own settings before SetUp and loads its entries after it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "fx/FX_Library.h"
#include "fx/FX_RenderOps.h"
#include "fx/SpriteKit.h"
#include "render/BRUTestKit.h"
#include "render/DeviceKit.h"
#include "render/RE_MeshTable.h"
#include "support/SettingsTable.h"

namespace readbackkit {

constexpr int Size = 64;

template <int Width = Size, int Height = Size>
class TFxReadbackOf : public devkit::TGLTestOfSize<Width, Height> {
    using Base = devkit::TGLTestOfSize<Width, Height>;

protected:
    using Base::H;
    using Base::ReadBack;
    using Base::W;

    // 90 degrees across a square view: at depth d a pixel is 2d / Size units.
    explicit TFxReadbackOf(float fov = 90.0f) : Camera{{0, 0, 0}, {100, 0, 0}, fov, float(W) / float(H)} {}

    void SetUp() override
    {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        Ready_ = true;
        Data.Make();
        Data.Write("textures/fx/white.bmp", texkit::Bmp(2, 2, 0xFFFFFFFFu));
        Lua.Init();
        Lua.SetErrorEcho(false);
        LuaMachine = &Lua;
        Lua.RunCommand(
            "function length(t) if type(t) ~= 'table' then return 0 end local n = 0 "
            "for _ in pairs(t) do n = n + 1 end return n end "
            "function GetGameTable(name) local s = '' for _, k in ipairs(fxorder) do s = s .. k .. '^' end "
            "return s end mesh = {} fx = {} fxorder = {}");
        Lua.RunCommand(spritekit::SpriteMaterials);
        Settings.Values.emplace("poorfx", "0");
        SavedTable_ = GameMeshTable;
        GameMeshTable = &Settings;
        Root = static_cast<TEngineClass*>(TEngineClass::Class().Init(nullptr));
        TEngine = Root;
        Man = new BRUManClass();
        SavedMaker_ = BRUComponentMakers().RenderOps;
        FX_InstallRenderOpsMaker();
        TD3DViewport9 rect{0, 0, uint32_t(W), uint32_t(H), 0, 1};
        Root->GetViewports()->SetViewport(0, rect);
        Root->GetViewports()->SetCamera(0, &Camera);
        RootViewports = Root->GetViewports();
        d3dd->SetTransform(gfx::D3DTS_VIEW, &Camera.View._11);
        d3dd->SetTransform(gfx::D3DTS_PROJECTION, &Camera.Projection._11);
        d3dd->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
        Ship = brutest::Make<TBaseRenderUnit>(Root, "ship");
        Ship->SetVisible(true);
        Place({100, 0, 0});
    }
    void TearDown() override
    {
        if (Ready_) {
            std::vector<TBaseRenderUnit*> list = FXTemplateList();
            FXTemplateList().clear();
            FXNozzleJetList().clear();
            for (TBaseRenderUnit* t : list)
                if (t->DiscardBRU()) t->Free();
            if (Root->DiscardBRU()) Root->Free();
            TEngine = nullptr;
            EODestroyManager().Process();
            delete Man;
            EODestroyManager().Process();
            BRUComponentMakers().RenderOps = SavedMaker_;
            GameMeshTable = SavedTable_;
            LuaMachine = nullptr;
            Data.Drop();
        }
        Base::TearDown();
    }
    // The ship's position (its local matrix: the frame's transform keeps it).
    void Place(const TD3DXVector3& at)
    {
        TD3DXMatrix m = IdentityMatrix;
        m._41 = at.x;
        m._42 = at.y;
        m._43 = at.z;
        Ship->SetLocalMatrix(m);
    }
    // Lua text defining fx entries (keys in load order), then the library loads.
    void Load(const std::string& lua, const std::vector<std::string>& order)
    {
        std::string list;
        for (const std::string& k : order) list += LuaQuote(k) + ",";
        Lua.RunCommand(lua + " fxorder = {" + list + "}");
        LoadFxTemplates();
    }
    TBaseRenderUnit* Template(const std::string& key)
    {
        const std::string hex = LuaEvalStr(FxEntryExpr(key) + ".hex");
        return hex.empty() ? nullptr : FindObjectByHandleAs<TBaseRenderUnit>(static_cast<uint32_t>(std::stoi(hex)));
    }
    // One frame of the whole tree on black, placed first.
    std::vector<uint32_t> Frame()
    {
        Root->SmartTransform(nullptr);
        std::vector<uint32_t> img = Draw([this] { Root->RenderBefore(); });
        Root->CleanAndRemoveZeroElementsFromChildsBRUList();
        EODestroyManager().Process();
        return img;
    }
    // What draw renders on black with the camera's transforms.
    std::vector<uint32_t> Draw(const std::function<void()>& draw)
    {
        d3dd->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d3dd->BeginScene();
        d3dd->SetTransform(gfx::D3DTS_VIEW, &Camera.View._11);
        d3dd->SetTransform(gfx::D3DTS_PROJECTION, &Camera.Projection._11);
        // The scene's ambient light, as the ships' environment sets it.
        d3dd->SetRenderState(gfx::D3DRS_AMBIENT, Ambient);
        draw();
        d3dd->EndScene();
        return ReadBack();
    }
    // Red, green and blue of a pixel.
    static int R(const std::vector<uint32_t>& img, int x, int y) { return int(img[size_t(y) * W + x] >> 16 & 0xFF); }
    static int G(const std::vector<uint32_t>& img, int x, int y) { return int(img[size_t(y) * W + x] >> 8 & 0xFF); }
    static int B(const std::vector<uint32_t>& img, int x, int y) { return int(img[size_t(y) * W + x] & 0xFF); }
    // Pixels of row y that are not black.
    static int LitInRow(const std::vector<uint32_t>& img, int y)
    {
        int n = 0;
        for (int x = 0; x < W; ++x) n += (img[size_t(y) * W + x] & 0xFFFFFF) != 0;
        return n;
    }
    // Pixels of column x that are not black.
    static int LitInColumn(const std::vector<uint32_t>& img, int x)
    {
        int n = 0;
        for (int y = 0; y < H; ++y) n += (img[size_t(y) * W + x] & 0xFFFFFF) != 0;
        return n;
    }

    texkit::TDataFolder Data;
    TLuaMachine Lua;
    yorv_test::TSettingsTable Settings;
    TEngineClass* Root = nullptr;
    BRUManClass* Man = nullptr;
    TBaseRenderUnit* Ship = nullptr;
    roottest::TEnvironmentScope World;
    uint32_t Ambient = 0xFFFFFFFF;
    roottest::TLookCamera Camera;

private:
    bool Ready_ = false;
    IGameMeshTable* SavedTable_ = nullptr;
    IRenderOps* (*SavedMaker_)(TBaseRenderUnit*) = nullptr;
};

// The square view most tests use.
class TFxReadback : public TFxReadbackOf<> {
protected:
    using TFxReadbackOf::TFxReadbackOf;
};

}  // namespace readbackkit
