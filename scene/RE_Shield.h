#pragma once
// The shield of a unit (EllipsoidShieldClass, a component its game
// operations make on first request):
// - the ellipsoid around the unit: the model's CM object "shield", or else
//   the box of the unit's first render object scaled by the unit's scale;
// - where a line through a segment enters that ellipsoid (the shield flash
//   is placed there);
// - the shield effect template the model's mesh table names (by handle).
#include <cstdint>
#include <string>

#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Components.h"

inline constexpr TGUID IID_IEllipsoidShield = {
    0x57D50EB8, 0x7940, 0x4755, {0xA4, 0x5F, 0x27, 0x75, 0xFF, 0x48, 0x61, 0x36}};

class IEllipsoidShield {
public:
    // A new shield carried by unit with the same ellipse and template.
    virtual TEngineObject* CreateCopyFor(TBaseRenderUnit* unit) = 0;
    // The ellipse from tree; the template named templ when not empty (a
    // missing one is the template look-up's fatal report).
    virtual void SetFromCM(const TCMTreeRef& tree, const std::string& templ) = 0;
    // False (nullptr) when there is none or it is gone.
    virtual bool GetShieldTemplate(TBaseRenderUnit*& templ) = 0;
    // The entry point, in world space, of the line start-end into the
    // ellipsoid; false when the line misses it.
    virtual bool Intersect(const TD3DXVector3& start, const TD3DXVector3& end, TD3DXVector3& point) = 0;
    virtual void GetEllipseMatrix(TD3DXMatrix& out) = 0;

protected:
    virtual ~IEllipsoidShield() = default;
};

class EllipsoidShieldClass : public ClamClass, public IEllipsoidShield, public ICreateCopy {
public:
    explicit EllipsoidShieldClass(TBaseRenderUnit* unit) : ClamClass(unit) {}
    const char* ClassName() const override { return "EllipsoidShieldClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    TEngineObject* CreateCopyFor(TBaseRenderUnit* unit) override;
    TEngineObject* CreateCopy(TBaseRenderUnit* unit) override { return CreateCopyFor(unit); }
    void SetFromCM(const TCMTreeRef& tree, const std::string& templ) override;
    bool GetShieldTemplate(TBaseRenderUnit*& templ) override;
    bool Intersect(const TD3DXVector3& start, const TD3DXVector3& end, TD3DXVector3& point) override;
    void GetEllipseMatrix(TD3DXMatrix& out) override { out = Ellipse_; }

    TBaseRenderUnit* GetUnit() const { return GetCarrier(); }

protected:
    ~EllipsoidShieldClass() override = default;

private:
    TD3DXMatrix Ellipse_ = IdentityMatrix;
    uint32_t Template_ = 0;  // handle of the effect template, 0: none
};
