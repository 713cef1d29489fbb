#pragma once
// Render-state lists and the pixel-shader cache.
//
// - RenderStateManagerClass: a drawable's own two lists of device render
//   states, one set just before it draws and one just after; entries are
//   keyed by state and tag, so a component (the fog) replaces or removes its
//   own entries without touching the others;
// - ShaderClass / PixelShaderClass: a shader assembled from a file, with no
//   device shader when the file does not assemble (the material then draws
//   with the fixed pipeline);
// - ShadersManagerClass: the process-wide cache of pixel shaders by file name.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/gfx_heap.h"
#include "platform/gfx.h"
#include "render/RE_Buffers.h"

class TBaseRenderUnit;

inline constexpr TGUID IID_IRenderStatesInterface = {
    0x8BB91888, 0xCB3F, 0x48F3, {0x84, 0xE7, 0x74, 0x36, 0x3B, 0xE6, 0x2C, 0x24}};

// One render-state entry; an empty tag is an untagged entry.
struct TRSType {
    uint32_t State;  // D3DRENDERSTATETYPE
    uint32_t Value;  // float-valued states carry the float's bits
    std::string Tag;
    friend bool operator==(const TRSType&, const TRSType&) = default;
};

// Bits of SetStatesFromFlags (low word; the same bits for both sets).
inline constexpr uint64_t RS_ZENABLE_ON = 0x1;
inline constexpr uint64_t RS_ZENABLE_OFF = 0x2;
inline constexpr uint64_t RS_LIGHTING_ON = 0x4;
inline constexpr uint64_t RS_LIGHTING_OFF = 0x8;
inline constexpr uint64_t RS_ZWRITE_ON = 0x10;
inline constexpr uint64_t RS_ZWRITE_OFF = 0x20;
inline constexpr uint64_t RS_DITHER_ON = 0x40;
inline constexpr uint64_t RS_DITHER_OFF = 0x80;
inline constexpr uint64_t RS_ALPHABLEND_ON = 0x100;
inline constexpr uint64_t RS_ALPHABLEND_OFF = 0x200;
inline constexpr uint64_t RS_SPECULAR_ON = 0x400;
inline constexpr uint64_t RS_SPECULAR_OFF = 0x800;
inline constexpr uint64_t RS_COLORVERTEX_ON = 0x1000;
inline constexpr uint64_t RS_COLORVERTEX_OFF = 0x2000;
inline constexpr uint64_t RS_NORMALIZE_ON = 0x4000;
inline constexpr uint64_t RS_NORMALIZE_OFF = 0x8000;
inline constexpr uint64_t RS_CLIPPING_ON = 0x10000;
inline constexpr uint64_t RS_CLIPPING_ON2 = 0x20000;  // also TRUE
inline constexpr uint64_t RS_CULL_NONE = 0x40000;
inline constexpr uint64_t RS_CULL_CW = 0x80000;
inline constexpr uint64_t RS_CULL_CCW = 0x100000;

// TRUE as the flag table writes it.
inline constexpr uint32_t RS_TRUE = 0xFFFFFFFFu;

class IRenderStatesInterface {
public:
    // For each bit of the flag table in table order: its untagged entry goes
    // to the set list when in setFlags, to the restore list when in restoreFlags.
    virtual void SetStatesFromFlags(uint64_t setFlags, uint64_t restoreFlags) = 0;
    // Add, or replace the value of the entry with the same state and tag.
    virtual void AddSetState(uint32_t state, uint32_t value, const std::string& tag) = 0;
    virtual void AddRestoreState(uint32_t state, uint32_t value, const std::string& tag) = 0;
    // Every entry of the state, whatever its tag.
    virtual void RemoveSetState(uint32_t state) = 0;
    virtual void RemoveRestoreState(uint32_t state) = 0;
    // Every entry in list order, straight to the device (results unchecked).
    virtual void ApplySetStates() = 0;
    virtual void ApplyRestoreStates() = 0;
    // Every entry whose tag equals tag exactly (empty: the untagged ones).
    virtual void RemoveSetStatesByTag(const std::string& tag) = 0;
    virtual void RemoveRestoreStatesByTag(const std::string& tag) = 0;
    virtual void RemoveUntaggedStates() = 0;
    // The lists as they stand.
    virtual const std::vector<TRSType>& GetSetStates() const = 0;
    virtual const std::vector<TRSType>& GetRestoreStates() const = 0;

protected:
    virtual ~IRenderStatesInterface() = default;
};

// The state lists of one drawable (its owner). Owner and manager are linked:
// when the owner is freed the manager releases itself.
class RenderStateManagerClass : public TEngineObject, public IRenderStatesInterface {
    YORV_RECORD_HEAP
    explicit RenderStateManagerClass(TEngineObject* owner);
    const char* ClassName() const override { return "RenderStateManagerClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

    void SetStatesFromFlags(uint64_t setFlags, uint64_t restoreFlags) override;
    void AddSetState(uint32_t state, uint32_t value, const std::string& tag) override;
    void AddRestoreState(uint32_t state, uint32_t value, const std::string& tag) override;
    void RemoveSetState(uint32_t state) override;
    void RemoveRestoreState(uint32_t state) override;
    void ApplySetStates() override;
    void ApplyRestoreStates() override;
    void RemoveSetStatesByTag(const std::string& tag) override;
    void RemoveRestoreStatesByTag(const std::string& tag) override;
    void RemoveUntaggedStates() override;
    const std::vector<TRSType>& GetSetStates() const override { return SetList_; }
    const std::vector<TRSType>& GetRestoreStates() const override { return RestoreList_; }

    TEngineObject* GetOwner() const { return Owner_; }
    // The lines of the object up to both lists' bounds, asked for ahead of a draw.
    void PrefetchLists() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(&SetList_);
        __builtin_prefetch(&RestoreList_ + 1);
    }

protected:
    ~RenderStateManagerClass() override = default;

private:
    std::vector<TRSType> SetList_;
    std::vector<TRSType> RestoreList_;
    TEngineObject* Owner_;  // nil once the owner is gone
};

// A render unit's state lists, made on its first request.
IRenderStatesInterface* RE_MakeUnitRenderStates(TBaseRenderUnit* carrier);

// --- Shaders -------------------------------------------------------------------------

// A shader loaded from a file for one device.
class ShaderClass : public TEngineObject, public IClonable {
public:
    explicit ShaderClass(const std::shared_ptr<gfx::IDevice>& device) : Device(device) {}
    const char* ClassName() const override { return "ShaderClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // The release materials use: frees the shader unless the cache owns it.
    void Release() override;

    // A result below 0 is a failure.
    virtual int32_t LoadFromFile(const std::string& fileName) = 0;
    // By reference: materials ask for it on every draw.
    virtual const std::shared_ptr<gfx::IPixelShader>& GetD3DShader() const = 0;

    const std::string& GetFileName() const { return FileName; }
    bool IsCached() const { return Cached != 0; }

    std::shared_ptr<const gfx::TPixelShaderCode> Code;  // nil when the file did not assemble
    std::shared_ptr<const std::string> ErrorMessages;   // the assembler's messages, if any
    std::string FileName;
    // Not kept alive by its shaders: releasing the device must release it.
    std::weak_ptr<gfx::IDevice> Device;
    uint8_t Cached = 0;  // 1 while the cache holds the shader

protected:
    ~ShaderClass() override = default;
};

class PixelShaderClass : public ShaderClass {
public:
    explicit PixelShaderClass(const std::shared_ptr<gfx::IDevice>& device) : ShaderClass(device) {}
    static ShaderClass* Make(const std::shared_ptr<gfx::IDevice>& device) { return new PixelShaderClass(device); }
    const char* ClassName() const override { return "PixelShaderClass"; }

    // Assembles the file (the name as given) and makes the device shader.
    // Failures only reach the error log and leave no device shader; the result
    // is always 0.
    int32_t LoadFromFile(const std::string& fileName) override;
    const std::shared_ptr<gfx::IPixelShader>& GetD3DShader() const override { return Shader; }
    // A cached shader is its own copy; an uncached one gives a new shader
    // without device that shares what the source holds.
    TEngineObject* Clone(TEngineObject* link) override;

    std::shared_ptr<gfx::IPixelShader> Shader;  // nil when loading failed

protected:
    ~PixelShaderClass() override = default;
};

// The pixel shaders by file name (exact, case-sensitive); never drops one.
class ShadersManagerClass {
public:
    using TShaderMaker = ShaderClass* (*)(const std::shared_ptr<gfx::IDevice>& device);
    ShadersManagerClass(const std::shared_ptr<gfx::IDevice>& device, TShaderMaker maker);
    // Frees the cached shaders (end of the run, tests).
    ~ShadersManagerClass();
    ShadersManagerClass(const ShadersManagerClass&) = delete;
    ShadersManagerClass& operator=(const ShadersManagerClass&) = delete;

    // The cached shader of that name, or a new one loaded now (result 0). A
    // failing load result is returned as it is, nothing is cached and shader
    // is left as it was.
    int32_t GetShader(const std::string& fileName, ShaderClass*& shader);

    const std::vector<ShaderClass*>& Shaders() const { return Shaders_; }

private:
    std::vector<ShaderClass*> Shaders_;
    TShaderMaker Maker_;
    std::weak_ptr<gfx::IDevice> Device_;
};

// The cache made at start-up for the device (nil before).
extern ShadersManagerClass* ShadersManager;
