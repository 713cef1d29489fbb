#include "scene/RE_Environment.h"

#include <algorithm>
#include <exception>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "platform/rtl.h"
#include "render/RE_CMTree.h"
#include "render/RE_MeshTable.h"
#include "render/RE_RenderList.h"
#include "render/RE_TEngine.h"
#include "scene/RE_Planet.h"
#include "scene/RE_Stars.h"

// --- Settings ------------------------------------------------------------------------------

void EnvironmentBitmapPaths(const std::string& path, TEnvironmentSet& set)
{
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return;
    const std::string folder = path.substr(0, cut + 1) + "environment/";
    set.SkyBitmap = folder + "sky.bmp";
    set.Cap1Bitmap = folder + "cap1.bmp";
    set.Cap2Bitmap = folder + "cap2.bmp";
}

// --- TEnvironmentClass -----------------------------------------------------------------------

bool TEnvironmentClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IEnvironment) {
        *out = static_cast<IEnvironment*>(this);
        return true;
    }
    return TBaseRenderUnit::QueryInterface(iid, out);
}

void TEnvironmentClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    _Set(BRU_BLENDED | BRU_ENVIRONMENT);
    CMTree_.reset();
    EnvironmentSet = TEnvironmentSet{};
    DustHandle_ = 0;
    Layer_ = 1;
}

void TEnvironmentClass::Free()
{
    EnvironmentSet = TEnvironmentSet{};
    DustHandle_ = 0;
    TBaseRenderUnit::Free();
}

TBaseRenderUnit* TEnvironmentClass::GetDust() const
{
    return DustHandle_ ? FindObjectByHandleAs<TBaseRenderUnit>(DustHandle_) : nullptr;
}

void TEnvironmentClass::RenderSelf()
{
    RenderExtra();
    if (IViewportCamera* camera = GetCamera()) camera->SetTransforms(true, nullptr, nullptr, 3.0f, 150000.0f);
}

void TEnvironmentClass::RenderAfter()
{
    if (IViewportCamera* camera = GetCamera()) camera->SetTransforms(false, nullptr, nullptr, 3.0f, 150000.0f);
    if (TEngine) TEngine->ClearZBuffer(1.0f);
}

void TEnvironmentClass::RenderInList(int16_t layer, uint16_t pass)
{
    if (pass == PASS_SOLID && layer == Layer_ && TEngine && !_Is(BRU_DEAD))
        TEngine->AppendToRenderList(this, RenderListUnitClass::KindExtra);
    TBaseRenderUnit::RenderInList(layer, pass);
}

bool TEnvironmentClass::GetCM(TCMTreeRef& tree) const
{
    tree = CMTree_;
    return tree != nullptr;
}

void TEnvironmentClass::GetSkyLuaMeshName(std::string& name)
{
    name = EnvironmentSet.SkyLuaName;
    if (name.empty())
        ReportError("TEnvironmentClass.GetSkyLuaMeshName: env.SkyLuaName=\"\" - possible async call", "mhl");
}

bool TEnvironmentClass::AddPlanet(const std::string& name, TBaseRenderUnit*& planet)
{
    planet = nullptr;
    auto* made = static_cast<PlanetClass*>(PlanetClass::Class().Init(this));
    if (!CMTree_) {
        ReportError("TEnvironmentClass.AddPlanet: EnvCM=nil", "mhl");
        if (made->DiscardBRU()) made->Free();
        return false;
    }
    bool built = false;
    try {
        built = made->Build(CMTree_, name, this);
    } catch (const std::exception&) {
        ReportError("TEnvironmentClass.AddPlanet: except: planet.Build(EnvCm,_LUAName)", "mhl");
    }
    // A half-built planet is not left in the sky.
    if (!built) {
        if (made->DiscardBRU()) made->Free();
        return false;
    }
    AddChild(made);
    planet = made;
    SortChilds();
    SetLayerRecursive(Layer_);
    return true;
}

void TEnvironmentClass::LoadEnvironment(const std::string& path)
{
    EnvironmentSet.FileName = path;
    EnvironmentBitmapPaths(path, EnvironmentSet);
    CMTree_ = CMTreeManager().GetCMTree(path);
    GeomObjStruct* sky = nullptr;
    for (const auto& obj : CMTree_->Objects)
        if (rtl::UpperCase(obj->Name).find("SKY:") != std::string::npos) {
            sky = obj.get();
            break;
        }
    if (!sky) {
        ReportError("TEnvironmentClass.LoadEnvironment: (" + path +
                        ") pgeomobj=nil - sky sphere must have name \"sky:*\"",
                    "mhl");
        return;
    }
    EnvironmentSet.SkyMatrix = sky->Matrix;
    EnvironmentSet.SkyGeomobjName = rtl::LowerCase(sky->Name);
    EnvironmentSet.SkyLuaName = sky->Name.size() > 4 ? sky->Name.substr(4) : std::string();
    EnvironmentSet.AmbientColor = CMTree_->GetSceneColor();
    EnvironmentSet.SceneColor = D3DColorToColor(EnvironmentSet.AmbientColor);

    auto* stars = static_cast<TStarsClass*>(TStarsClass::Class().Init(this));
    AddChild(stars);
    stars->Build(CMTree_, this);

    if (TEngine) {
        auto* dust = static_cast<DustClass*>(DustClass::Class().Init(TEngine));
        dust->SetRenderOrder(0.9901f);
        dust->DustLoadFromLua(EnvironmentSet.SkyLuaName);
        TEngine->AddChild(dust);
        dust->SetEnvironment(this);
        DustHandle_ = dust->Handle();
    }
    SortChilds();

    for (const auto& light : CMTree_->Lights) {
        if (rtl::UpperCase(light->Name).find("SUNLIGHT_") == std::string::npos) continue;
        auto* sun = static_cast<TSunsClass*>(TSunsClass::Class().Init(this));
        sun->Build(CMTree_, light->Name);
        EnvironmentSet.Suns.push_back(sun);
        AddChild(sun);
        BoundingSphereStruct* sphere = nullptr;
        if (!TEngine || !CMTree_->FindBoundingSphere(light->Name + "_mesh", sphere)) continue;
        if (LuaEvalStr(FxEntryExpr(light->Name) + ".id").empty()) continue;
        auto* flare = static_cast<LensflareClass*>(LensflareClass::Class().Init(TEngine));
        flare->SetSource(sun);
        TEngine->AddChild(flare);
        flare->Load(*sphere, light->Name, ColorToD3DColor(light->Color));
        flare->SetRenderOrder(1000010.0f);
    }
    EnvironmentSet.SceneColor2 = EnvironmentSet.SceneColor;
    SetLayerRecursive(Layer_);
}

// --- TSunsClass --------------------------------------------------------------------------------

void TSunsClass::Init(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::Init(parent);
    _Set(BRU_BLENDED | BRU_SUN);
    ColorWord = 0;
    Color = {};
    EnvironmentHandle_ = parent ? parent->Handle() : 0;
}

void TSunsClass::Free()
{
    auto leave = [this](TEnvironmentSet* set) {
        if (!set) return;
        auto& suns = set->Suns;
        suns.erase(std::remove(suns.begin(), suns.end(), static_cast<TBaseRenderUnit*>(this)), suns.end());
    };
    TEnvironmentSet* current = nullptr;
    if (RE_GetEnvironmentSet(current)) leave(current);
    // Also the list of the environment that made it, current or not: a
    // replaced environment's list would otherwise keep a freed sun.
    if (auto* own = FindObjectByHandleAs<TEnvironmentClass>(EnvironmentHandle_)) leave(&own->EnvironmentSet);
    TBaseRenderUnit::Free();
}

void TSunsClass::Build(const TCMTreeRef& tree, const std::string& lightName)
{
    CMLightStruct* light = nullptr;
    if (!tree || !tree->FindLight(lightName, light)) {
        ReportError("!_cmtree.GetLight(_objName,plight)", "mhl");
        return;
    }
    Color = light->Color;
    SetPosition(light->Position);
    SetName(lightName);
    SetRenderOrder(0.14f);
    BoundingSphereStruct* sphere = nullptr;
    if (tree->FindBoundingSphere(lightName + "_mesh", sphere)) {
        TD3DXMatrix m = Local_;
        for (float* row : {&m._11, &m._21, &m._31})
            for (int i = 0; i < 3; ++i) row[i] *= sphere->Radius;
        SetBaseMatrix(m);
        SetPosition(sphere->Centre);
        _Set(BRU_EXTRAORIENT);
    }
}

// --- Followers ---------------------------------------------------------------------------------

void TFollowerUnit::Follow(TBaseRenderUnit* owner)
{
    if (Owner_) Unlink(Owner_);
    Owner_ = owner;
    if (owner) Link(owner);
}

void TFollowerUnit::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && sender == static_cast<TEngineObject*>(Owner_)) {
        // Its environment or sun is gone: it would stay in the root forever.
        Owner_ = nullptr;
        ReleaseSelf();
    }
    TBaseRenderUnit::Message(sender, msg, param);
}
