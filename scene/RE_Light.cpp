/*
 * Keeps a carrier's point lights as gfx::TLight records: Create attaches a new list to its
 * carrier, AddPointLight appends, GetLight reads by index.
 */
#include "scene/RE_Light.h"

#include "render/RE_BaseRenderUnit.h"

namespace {

gfx::TColorValue ColorValue(uint32_t argb)
{
    // Alpha sits in the top byte but goes last: 0xFFFF8000 gives red 1, green 128/255 (about
    // 0.502), blue 0, alpha 1.
    return {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
            float(argb >> 24) / 255.0f};
}

}  // namespace

LightClass* LightClass::Create(TBaseRenderUnit* carrier)
{
    auto* lights = new LightClass(carrier);
    if (carrier) carrier->SetLights(lights);
    return lights;
}

bool LightClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_ILights || iid == IID_ICreateCopy) {
        *out = static_cast<ILights*>(this);
        return true;
    }
    return ClamClass::QueryInterface(iid, out);
}

TEngineObject* LightClass::CreateCopy(TBaseRenderUnit* carrier)
{
    // Unlike Create, this does not call SetLights; the copy gets its own list, so lights added
    // later to either do not reach the other.
    auto* copy = new LightClass(carrier);
    copy->Lights_ = Lights_;
    return copy;
}

void LightClass::AddPointLight(const std::string&, const TD3DXVector3& position, uint32_t diffuse, uint32_t specular,
                               float attenuation0, float attenuation1)
{
    gfx::TLight l;
    l.Type = gfx::D3DLIGHT_POINT;
    l.Diffuse = ColorValue(diffuse);
    l.Specular = ColorValue(specular);
    l.Position = {position.x, position.y, position.z};
    // Large enough that distance fading is left to the attenuation factors.
    l.Range = 1e9f;
    l.Attenuation0 = attenuation0;
    l.Attenuation1 = attenuation1;
    Lights_.push_back(l);
}

bool LightClass::GetLight(int32_t index, gfx::TLight& out)
{
    // An index outside 0 to count - 1 returns false and leaves out untouched.
    if (index < 0 || index >= GetCount()) return false;
    out = Lights_[size_t(index)];
    return true;
}
