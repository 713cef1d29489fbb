#pragma once
// The lights component: a unit's own point lights, handed to the light
// manager when the unit is drawn (SetupLights reads them as ILightList).
#include <string>
#include <vector>

#include "render/RE_Components.h"
#include "render/RE_SceneLinks.h"

class LightClass : public ClamClass, public ILights, public ILightList {
public:
    explicit LightClass(TBaseRenderUnit* carrier) : ClamClass(carrier) {}
    // A new component that becomes carrier's lights.
    static LightClass* Create(TBaseRenderUnit* carrier);
    const char* ClassName() const override { return "LightClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    // ICreateCopy: a new component on carrier with copies of every record.
    TEngineObject* CreateCopy(TBaseRenderUnit* carrier) override;
    // ILights
    void AddPointLight(const std::string& name, const TD3DXVector3& position, uint32_t diffuse, uint32_t specular,
                       float attenuation0, float attenuation1) override;
    bool GetLight(int32_t index, gfx::TLight& out) override;
    int32_t GetCount() override { return int32_t(Lights_.size()); }
    void Clear() { Lights_.clear(); }
    // ILightList
    int32_t GetLightCount() override { return GetCount(); }
    const gfx::TLight& GetLightRecord(int32_t i) override { return Lights_[size_t(i)]; }

protected:
    ~LightClass() override = default;

private:
    std::vector<gfx::TLight> Lights_;
};
