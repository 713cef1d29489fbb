#pragma once
// The render object: the unit of drawing.
//
// - one chunk of vertices from the buffer pools, one or more materials each
//   with its own index chunk and primitive count;
// - its own render-state lists applied around the draw, and a fog component
//   made on first request;
// - geometry either from the builders of CreateByFlags (screen-space or
//   world-space quads, points, lines, strips, fans, point sprites) or from
//   the model builders;
// - a morpher for shape-animated objects, drawn from its result stream.
// Render units keep lists of render objects but do not free them; whoever
// made one frees it, which returns its chunks to the pools.
//
// ROMaterialClass is one material of a render object: it owns its
// MaterialClass and holds the index chunk of that material. ROManagerClass is
// the cache of render objects by name that model trees keep.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/gfx_heap.h"
#include "platform/gfx.h"
#include "render/RE_Buffers.h"
#include "render/RE_Math.h"

class MaterialClass;
class TexturePropertiesClass;
class ITexture;
class ShaderClass;
class IRenderStatesInterface;
class IFogOperationsInterface;
class RenderStateManagerClass;
class FogClass;

// --- ROFlags (64-bit; the low word is bits 0..31) ---------------------------------------

inline constexpr uint64_t RO_HIDDEN = 0x8000000000000000ull;      // Render does nothing
inline constexpr uint64_t RO_SHADERPATH = 0x10000000ull;          // vertex declaration and vertex shader
inline constexpr uint64_t RO_MORPHSTREAM = 0x20000000ull;         // drawn from the morpher's result stream
// Geometry builders of CreateByFlags, in the order they are tried.
inline constexpr uint64_t RO_QUADLIST = 0x200000ull;               // triangle list, 6 vertices a quad
inline constexpr uint64_t RO_QUAD = 0x400000ull;                   // one quad as a triangle list
inline constexpr uint64_t RO_TLQUADLIST = 0x800000ull;             // screen-space quads
inline constexpr uint64_t RO_TLQUAD = 0x1000000ull;                // one screen-space quad, a strip
inline constexpr uint64_t RO_POINTLIST = 0x2000000ull;
inline constexpr uint64_t RO_TLPOINTLIST = 4ull << 32;
inline constexpr uint64_t RO_LINELIST = 0x4000000ull;
inline constexpr uint64_t RO_TLLINELIST = 0x8000000ull;
inline constexpr uint64_t RO_TLSTRIP = 0x40000000ull;
inline constexpr uint64_t RO_TLFAN = 0x80000000ull;
inline constexpr uint64_t RO_TLLINESTRIP = 1ull << 32;
inline constexpr uint64_t RO_LINESTRIP = 2ull << 32;
inline constexpr uint64_t RO_INDEXEDQUADLIST = 32ull << 32;        // 4 vertices and 6 indices a quad
inline constexpr uint64_t RO_POINTSPRITES = 16ull << 32;           // points with a size each

// One element of a vertex declaration; a list ends with D3DDECL_END.
using gfx::TVertexElement;
using gfx::D3DDECL_END;

// Kinds of a pending vertex-shader constant record.
inline constexpr uint16_t RO_CONST_FLOAT = 1;
inline constexpr uint16_t RO_CONST_INT = 2;
inline constexpr uint16_t RO_CONST_BOOL = 4;

// The morpher as a render object draws it; the morph module's MorpherClass
// implements it.
class IROMorpher {
public:
    struct TStream {
        std::shared_ptr<gfx::IVertexBuffer> Buffer;
        uint32_t Stride = 0;
        uint32_t FVF = 0;
        int32_t Stream = -1;  // -1: the result stream, bound to no fixed device stream
    };
    // Stream i of the morpher's list; false past the end.
    virtual bool GetVertexData(int32_t i, TStream& out) const = 0;
    // Blends the targets into the result stream for frame.
    virtual void CalcMAResultVertexBuffer(int32_t frame) = 0;
    virtual uint32_t GetCount() const = 0;
    // Binds every stream but the result stream to its device stream.
    virtual void SetStreams() const = 0;

protected:
    virtual ~IROMorpher() = default;
};

// --- ROMaterialClass ---------------------------------------------------------------------

class ROMaterialClass : public TEngineObject, public IClonable {
    YORV_RECORD_HEAP
    // Makes its material.
    ROMaterialClass();
    const char* ClassName() const override { return "ROMaterialClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Marks the index chunk free, frees the material unless its keep flag is
    // set, then itself.
    void Free() override;

    // nil is fatal.
    void SetIB(IIndexBuffer* indices);
    IIndexBuffer* GetIB() const { return IB_; }
    // count indices from 0, flags 0.
    int32_t LockIB(void*& data, uint32_t count);
    void UnlockIB();

    void Apply();
    // Stage 0 the slot, 1 its material and index chunk, 2 and on the
    // material's own stages (TRenderObject::PrefetchForRender).
    inline void PrefetchForApply(int stage) const;  // render/RE_Prefetch.h
    // The material's restoring stage states.
    void AfterDraw();
    void SetTwoSided();
    void GetD3DMaterial(gfx::TMaterial& out) const;
    // The material's own record, for editing in place.
    gfx::TMaterial* GetD3DMaterialRef();
    void SetD3DMaterial(const gfx::TMaterial& m);
    void SetColors(uint32_t diffuse, uint32_t specular, uint32_t ambient, uint32_t emissive, float power);
    uint32_t GetPrimitiveCount() const;
    void SetPrimitiveCount(uint32_t n);
    void AddPrimitiveCount(uint32_t n);
    ITexture* GetTexture(uint16_t stage) const;
    // nil: the default texture (no device texture).
    void SetTexture(uint16_t stage, ITexture* texture);
    TexturePropertiesClass* GetTextureProp(uint16_t stage) const;
    int32_t GetTexturingTechnique() const;
    void SetTexturingTechnique(int32_t code);
    void SetPixelShader(ShaderClass* shader);
    void SetPixelShaderByName(const std::string& fileName);
    // A new material with a copy of the index chunk and of the material.
    TEngineObject* Clone(TEngineObject* link) override;

    MaterialClass* GetMaterial() const { return Material_; }

protected:
    ~ROMaterialClass() override = default;

private:
    MaterialClass* Material_;
    IIndexBuffer* IB_ = nullptr;  // nil: the material draws without indices
};

// --- TRenderObject -------------------------------------------------------------------------

class TRenderObject : public TEngineObject, public IClonable {
    YORV_RECORD_HEAP
    // An empty object with its own render-state manager.
    TRenderObject();
    explicit TRenderObject(std::string name);
    // The plain constructor, then the render states from the two flag sets,
    // then the first builder whose bit is in roFlags (count items, vertex
    // chunk of that pool and usage), or one empty material when none is.
    // unused is accepted and not read.
    static TRenderObject* CreateByFlags(uint32_t pool, uint64_t setFlags, uint64_t restoreFlags, uint64_t roFlags,
                                        uint32_t unused, uint32_t count, uint32_t usage);

    const char* ClassName() const override { return "TRenderObject"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // Frees the materials (each with its material), returns the vertex chunk,
    // frees the morpher; the state manager and the fog go when they hear of it.
    void Free() override;

    // nil (GetMaterial) or false (GetMaterialSafe) when i is out of range.
    ROMaterialClass* GetMaterial(size_t i) const;
    bool GetMaterialSafe(size_t i, ROMaterialClass*& material) const;
    ROMaterialClass* AddMaterial();
    size_t MaterialCount() const { return Materials_.size(); }

    // Copies the list up to and including its end marker (searched from the
    // second element on) and, with a device and no declaration yet, makes
    // the device's declaration.
    void SetVertexDeclaration(const std::vector<TVertexElement>& elements);
    const std::vector<TVertexElement>& GetVertexDeclaration() const { return VertexDeclarationData_; }
    // Assembles "shaders/" + fileName of the data folder into the object's
    // vertex shader; a missing file, a text outside the assembler's subset
    // and a failed creation are fatal reports.
    void LoadVertexShader(const std::string& fileName);
    const std::shared_ptr<gfx::IVertexShader>& GetVertexShader() const { return VertexShader_; }
    // A constant record the next Render sends before it draws (kind
    // RO_CONST_FLOAT, _INT or _BOOL; count registers from first). The values
    // are copied now: four a register, one a register for booleans; records
    // of another kind are kept and skipped.
    void AddShaderConstant(uint16_t kind, uint16_t first, const void* data, uint16_t count);
    size_t PendingShaderConstants() const { return ShaderConstants_.size(); }

    // Nothing when hidden; else its set states, the vertex input (the shader
    // path: declaration, shader, constants and the morpher's streams; the
    // fixed path: the FVF and stream 0, with the streams a shader object
    // left unset), every material with primitives (apply, draw, after-draw),
    // its restore states. The pending constants are used up either way.
    void Render();
    // How many streams the last shader-path object bound (process-wide).
    static uint32_t StreamsInUse;
    // Asks the cache for what Render reads at one depth of the object's
    // pointer chain (0: the object itself, 1: what it points to, and so
    // on). The render list runs the stages in order for objects drawn a few
    // entries later, so their memory arrives while others draw. Reads only
    // live links and changes nothing.
    static constexpr int PrefetchStages = 5;
    inline void PrefetchForRender(int stage) const;  // render/RE_Prefetch.h

    bool HasFlags(uint32_t low, uint32_t high) const;
    void AddFlags(uint32_t low, uint32_t high);

    // Forward to the vertex chunk; without one a fatal report.
    int32_t LockVertices(void*& data, uint32_t from, uint32_t count, uint32_t flags);
    void UnlockVertices();
    void SetVertexBuffer(IVertexBuffer* vb) { VB_ = vb; }
    IVertexBuffer* GetVertexBuffer() const { return VB_; }

    IRenderStatesInterface* GetRenderStates() const;
    // Made on the first call, over this object's render states and name.
    IFogOperationsInterface* GetFog();

    // The morpher (an engine object implementing IROMorpher), owned from now on.
    void SetMorpher(TEngineObject* morpher);
    TEngineObject* GetMorpher() const { return Morpher_; }
    // Blends the morpher's targets for frame time; nothing without a morpher.
    void SetMorphTime(int32_t time);

    // The object name (render units look objects up by it).
    const std::string& GetName() const { return Name; }
    void SetName(const std::string& name) { Name = name; }
    // The type name ("max_name" for objects of model files): what the
    // object's INameInterface answers.
    const std::string& GetTypeName() const { return TypeName; }
    void SetTypeName(const std::string& name) { TypeName = name; }

    // A new, empty render object; nothing of this one is copied.
    TEngineObject* Clone(TEngineObject* link) override;

    // What Render reads comes first, on as few cache lines as it can.
    uint64_t ROFlags = 0;
    uint32_t PrimitiveType = gfx::D3DPT_POINTLIST;

private:
    RenderStateManagerClass* RenderStates_ = nullptr;
    IVertexBuffer* VB_ = nullptr;
    std::vector<ROMaterialClass*, gfx::TRecordAllocator<ROMaterialClass*>> Materials_;  // read by every draw
    IROMorpher* MorphStreams_ = nullptr;

public:
    std::string SourceFileName;  // the model file of a model object, else empty
    std::string Name;            // object name
    uint32_t VertexCount = 0;    // vertices of the object's chunk
    float SortKey = 1.0f;        // render units draw their objects ascending by it
    TD3DXVector3 BoxMin;         // bounding box, lower corner
    TD3DXVector3 BoxMax;         // upper corner
    uint32_t ItemCount = 0;      // quads, points, lines or strip vertices the builder made room for
    uint32_t TriangleCount = 0;  // what the object adds to the frame's statistics
    TD3DXMatrix LocalMatrix = IdentityMatrix;
    std::string TypeName;
    std::string VertexShaderFileName;

protected:
    ~TRenderObject() override;

private:
    struct TNameFace;
    void Build(uint32_t count, uint32_t pool, uint32_t usage);

    std::unique_ptr<TNameFace> NameFace_;
    FogClass* Fog_ = nullptr;
    bool BindShaderPath();
    bool BindFixedPath();
    void CreateDeclaration();

    struct TShaderConstant {
        uint16_t Kind = 0, First = 0, Count = 0;
        std::vector<uint32_t> Data;  // the values' bits
    };

    std::vector<TVertexElement> VertexDeclarationData_;
    std::shared_ptr<gfx::IVertexDeclaration> VertexDeclaration_;
    std::shared_ptr<gfx::IVertexShader> VertexShader_;
    std::vector<TShaderConstant> ShaderConstants_;
    TEngineObject* Morpher_ = nullptr;
};

// --- ROManagerClass ------------------------------------------------------------------------

// One cache entry. It hears when its render object is freed and forgets it,
// so the cache never hands out a freed object.
class ROManagerDataClass : public TEngineObject {
public:
    ROManagerDataClass(std::string name, TRenderObject* ro);
    const char* ClassName() const override { return "ROManagerDataClass"; }
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;

    std::string Name;
    TRenderObject* RO;  // nil once freed

protected:
    ~ROManagerDataClass() override = default;
};

// Render objects by name; the cache does not own them.
class ROManagerClass {
public:
    ROManagerClass() = default;
    ~ROManagerClass();
    ROManagerClass(const ROManagerClass&) = delete;
    ROManagerClass& operator=(const ROManagerClass&) = delete;

    // The first entry whose name equals name ignoring case.
    bool Find(const std::string& name, TRenderObject*& ro) const;
    // Appends; duplicates are not checked.
    void Add(const std::string& name, TRenderObject* ro);
    size_t Count() const { return Entries_.size(); }

private:
    std::vector<ROManagerDataClass*> Entries_;
};
