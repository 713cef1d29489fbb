/*
 * Loads a location from a CM file and manages the fog effects made at its helpers. LoadFromFile
 * stores the tree that CreateFog later reads, so it has to run first; it makes no fogs itself.
 * Every fog in Fogs_ is also linked to the location, which lets Message drop one that ends by
 * itself, while ReleaseFogs and Free let go of the rest. The planet system is reached through
 * callbacks in one shared TWorldLinks.
 */
#include "scene/WE_Location.h"

#include "core/Errors.h"
#include "core/misc.h"
#include "platform/rtl.h"
#include "render/RE_FXServices.h"
#include "render/RE_TEngine.h"
#include "scene/WE_PlanetSystem.h"

TWorldLinks& WorldLinks()
{
    // Built on the first call, so its callbacks can be filled from any start-up code; they are
    // empty until then.
    static TWorldLinks links;
    return links;
}

bool WE_GetPlanetSystem(WEPlanetSystemClass*& psys)
{
    psys = nullptr;
    // A link that answers true but leaves psys null still counts as no planet system.
    return WorldLinks().GetPlanetSystem && WorldLinks().GetPlanetSystem(psys) && psys != nullptr;
}

std::string FogTemplateName(const std::string& helperName)
{
    // A name of six characters or fewer has nothing left between the prefix
    // and the two-digit tail; cutting it would read outside the text.
    if (helperName.size() <= 6) return {};
    // "fog:haze01" has 10 characters: 4 are taken from index 4, which gives "haze".
    return helperName.substr(4, helperName.size() - 6);
}

void WELocationClass::InitBRU(TBaseRenderUnit* parent)
{
    TBaseRenderUnit::InitBRU(parent);
    Flags_ = 0;
    Flags2_ = 0;
    // Assigned rather than or-ed, so a derived class has to add its own kind bit after this call.
    Kind_ = WE_KIND_LOCATION;
    OwnTree_.reset();
    Fogs_.reset();
}

void WELocationClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && Fogs_) {
        auto& list = *Fogs_;
        for (size_t i = 0; i < list.size(); ++i)
            if (static_cast<TEngineObject*>(list[i]) == sender) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                // CreateFog lists each fog once, so the first match is enough.
                break;
            }
    }
    TBaseRenderUnit::Message(sender, msg, param);
}

void WELocationClass::ReleaseFogs()
{
    if (!Fogs_) return;
    // The list is moved out first: a fog that frees itself while released
    // would otherwise change the list under the loop.
    auto fogs = std::move(Fogs_);
    for (TBaseRenderUnit* fog : *fogs) {
        Unlink(fog);
        fog->ReleaseSelf();
    }
}

void WELocationClass::Free()
{
    ReleaseFogs();
    // Needs the child list, so it comes before DiscardBRU. The test is for the exact class: a
    // child of a derived class is passed over.
    for (TBaseRenderUnit* child : ChildsBRU)
        if (child && IsExactClass(child, WELocationClass::Class())) static_cast<WELocationClass*>(child)->ReleaseFogs();
    // The world tree goes with its location: nothing else holds it.
    DiscardBRU();
    OwnTree_.reset();
    TBaseRenderUnit::Free();
}

void WELocationClass::LoadFromFile(const std::string& path)
{
    auto tree = std::make_shared<CMTreeClass>();
    tree->CubeMode = 0;
    tree->LoadFromFile(ConvertPathSPTS(path));
    OwnTree_ = tree;
    SetName(path);
    AddBoundingSpheres(OwnTree_);
    AddHelpersFromCM(OwnTree_);
    AddUHelpersFromCM(OwnTree_);
    SmartTransform(_PParent ? &_PParent->GetLocalMatrix() : &IdentityMatrix);
}

bool WELocationClass::FindInChildsOnly(TBaseRenderUnit*& location)
{
    // The caller's variable is all there is to check: a null one has no unit.
    TBaseRenderUnit* unit = location;
    if (!unit) {
        ReportError("WELocationClass.FindInChilds: _OutLocation=nil", "mhl");
        return false;
    }
    if (unit == this) return true;
    for (TBaseRenderUnit* child : ChildsBRU)
        if (child == unit) return true;
    // The argument is overwritten on a miss, even for a grandchild of this unit, so callers keep
    // their own copy if they still need it.
    location = nullptr;
    return false;
}

void WELocationClass::CreateFog()
{
    if (!OwnTree_) return;
    const auto& list = OwnTree_->UniversalHelpers;
    for (size_t i = 0; i < list.size(); ++i) {
        const CMUniversalHelperStruct& entry = list[i];
        if (rtl::LowerCase(entry.Name).find("fog:") == std::string::npos) continue;
        const std::string name = FogTemplateName(entry.Name);
        TD3DXVector4 p;
        // The w of 1 makes the translation of Local_ count for the helper's position.
        D3DXVec4Transform(p, TD3DXVector4{entry.Position.x, entry.Position.y, entry.Position.z, 1.0f}, Local_);
        TBaseRenderUnit* templ = FindFXTemplate(name, &FXTemplateList());
        if (!templ || !TEngine) continue;
        TBaseRenderUnit* fog = TEngine->SpawnEffect(templ, nullptr);
        if (!fog) continue;
        fog->SetPosition({p.x, p.y, p.z});
        void* size = nullptr;
        if (!fog->QueryInterface(IID_ISize, &size) || !size) {
            ReportError("WELocationClass.CreateFog: par.QueryInterface(IID_ISize, fSR) <> S_OK", "mhl");
            continue;
        }
        static_cast<ISize*>(size)->SetSize(entry.Radius);
        if (!Fogs_) Fogs_ = std::make_unique<std::vector<TBaseRenderUnit*>>();
        Fogs_->push_back(fog);
        Link(fog);
        // The helper's index keeps the orders of several fogs apart: index 0 gives 0.98, index 25
        // gives 0.98025.
        fog->SetRenderOrder(static_cast<float>(i) / 100000.0f + 0.98f);
    }
}
