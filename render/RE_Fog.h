#pragma once
// The fog component of a render unit or render object.
//
// - writes the vertex-fog render states into its owner's set list under a
//   tag of its own ("fog" + its hex), so the fog is on just while the owner
//   draws and can be replaced or removed without touching other states;
// - puts one "fog"-tagged FOGENABLE FALSE into the restore list;
// - loads its settings from the script table mesh (fogEnable, fogDist,
//   fogMode, fogDensity, fogColor under a model's key).
// It releases itself when the owner's render-state manager goes.
#include <cstdint>
#include <string>

#include "core/eClasses.h"
#include "render/RE_Shader.h"

class TBaseRenderUnit;
class INameInterface;

inline constexpr TGUID IID_IFogOperationsInterface = {
    0xE9DD29D7, 0xA864, 0x49A6, {0x93, 0x6A, 0x83, 0x3D, 0x39, 0x2F, 0x38, 0xA8}};

class IFogOperationsInterface {
public:
    // Replaces the component's entries by the current settings.
    virtual void Enable() = 0;
    // Removes the component's tagged entries from both lists.
    virtual void Disable() = 0;
    // none -> linear -> exponential -> squared exponential -> none; then Enable.
    virtual void NextMode() = 0;
    virtual void AddDensity(float x) = 0;
    virtual void AddEnd(float x) = 0;
    // mesh[model][key]: nothing when its length is 0; fogEnable "0" disables.
    virtual void FogLoadFromLua(const std::string& model, const std::string& key) = 0;
    // The settings to the general log (which writes nothing).
    virtual void Dump() = 0;

protected:
    virtual ~IFogOperationsInterface() = default;
};

class FogClass : public TEngineObject, public IFogOperationsInterface {
public:
    // states: the owner's render-state manager (nil is fatal); owner: the
    // object whose name the messages carry (its INameInterface).
    FogClass(IRenderStatesInterface* states, TEngineObject* owner);
    const char* ClassName() const override { return "FogClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;

    void Enable() override;
    void Disable() override;
    void NextMode() override;
    void AddDensity(float x) override;
    void AddEnd(float x) override;
    void FogLoadFromLua(const std::string& model, const std::string& key) override;
    void Dump() override;

    // The tag of this component's entries.
    std::string FogTag() const { return "fog" + GetHex(); }
    // The owner's name, or "" once the owner is gone.
    std::string OwnerName() const;
    IRenderStatesInterface* GetRenderStates() const { return States_; }

    uint32_t FogMode = 1;      // D3DFOGMODE: 0 none, 1 exp, 2 exp2, 3 linear
    uint32_t FogColor = 0;     // ARGB
    float DistStart = 0.0f;    // never read from scripts
    float DistEnd = 4050.0f;
    float Density;             // 0.00006 (bits 0x387BA882)

protected:
    ~FogClass() override = default;

private:
    IRenderStatesInterface* States_;
    TEngineObject* StatesObject_;
    TEngineObject* Owner_;
    INameInterface* OwnerName_ = nullptr;
};

// A render unit's fog, over its render states.
IFogOperationsInterface* RE_MakeUnitFog(TBaseRenderUnit* carrier, IRenderStatesInterface* states);
