#pragma once
// Colour controllers: components on a particle that decide each step how
// strongly it shows.
// - FXColorController: the abstract controller (copy and update interfaces);
// - FXCameraDistColorController: fades its carrier out as the camera comes
//   within factor x size of it.
#include "render/RE_Components.h"

inline constexpr TGUID IID_IClamCopy = {0x201DEA2E, 0xE66D, 0x4D23, {0xAB, 0x4D, 0x78, 0x8B, 0x2B, 0xFE, 0xB8, 0x82}};
inline constexpr TGUID IID_IColorController = {
    0x801AD734, 0xB0F5, 0x4ACA, {0x88, 0xD8, 0xBD, 0x5E, 0x8B, 0x1A, 0x56, 0xC6}};
inline constexpr TGUID IID_IFXColorTarget = {
    0x07C85D31, 0x4EB9, 0x47ED, {0x81, 0x2A, 0x89, 0x81, 0x3A, 0x48, 0x1A, 0x28}};

// A component that copies itself onto a new carrier.
class IClamCopy {
public:
    // copy: the new component's copy interface.
    virtual void CopyTo(TBaseRenderUnit* carrier, IClamCopy*& copy) = 0;

protected:
    virtual ~IClamCopy() = default;
};

class IColorController {
public:
    // Sets the carrier's colour for this step.
    virtual void Update() = 0;

protected:
    virtual ~IColorController() = default;
};

// What a colour controller drives (particles answer it).
class IFXColorTarget {
public:
    // The end colour's alpha / 255.
    virtual float GetEndAlpha() = 0;
    // Colour := the start colour scaled by t (0..1).
    virtual void SetColorFactor(float t) = 0;

protected:
    virtual ~IFXColorTarget() = default;
};

class FXColorController : public ClamClass, public IClamCopy, public IColorController {
public:
    explicit FXColorController(TBaseRenderUnit* carrier) : ClamClass(carrier) {}
    const char* ClassName() const override { return "FXColorController"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Update() override {}

protected:
    ~FXColorController() override = default;
};

class FXCameraDistColorController : public FXColorController {
public:
    static FXCameraDistColorController* Create(TBaseRenderUnit* carrier, float factor);
    const char* ClassName() const override { return "FXCameraDistColorController"; }
    // The same factor on carrier.
    void CopyTo(TBaseRenderUnit* carrier, IClamCopy*& copy) override;
    void Update() override;
    float GetFactor() const { return Factor_; }

protected:
    FXCameraDistColorController(TBaseRenderUnit* carrier, float factor) : FXColorController(carrier), Factor_(factor) {}
    ~FXCameraDistColorController() override = default;

private:
    float Factor_;  // in carrier sizes: within factor x size the carrier is invisible
};
