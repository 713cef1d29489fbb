/*
 * Carries a single intensity value from the test, given at construction or through SetIntensity,
 * to code that asks for IColorInterface; colour reads give 0 and colour writes are dropped.
 */
#pragma once
// A colour source for glows: only its intensity, which the test sets.
#include "core/eClasses.h"
#include "render/RE_FXServices.h"

namespace colorkit {

class TColorSource : public TEngineObject, public IColorInterface {
public:
    explicit TColorSource(float intensity) : Intensity(intensity) {}
    const char* ClassName() const override { return "TColorSource"; }
    bool QueryInterface(const TGUID& iid, void** out) override
    {
        // The cast matters: the interface base can lie at another address than the object, and a
        // void pointer can't correct that later.
        if (iid == IID_IColorInterface) {
            *out = static_cast<IColorInterface*>(this);
            return true;
        }
        return TEngineObject::QueryInterface(iid, out);
    }
    float GetColor() override { return 0; }
    uint32_t GetColorDWORD() override { return 0; }
    void SetColor(uint32_t) override {}
    float GetIntensity() override { return Intensity; }
    void SetIntensity(float x) override { Intensity = x; }
    float Intensity;
};

}  // namespace colorkit
