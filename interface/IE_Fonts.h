#pragma once
// Fonts as the interface draws them: characters turned into coloured points.
// - SymbolClass: one character of one font and its advance width;
// - FontClass / GDIFontClass: a face at a pixel size with its 65536 symbols,
//   each made on first use;
// - PixelSymbolClass: the lit pixels of one character as points;
// - PixelAnalizerClass: draws a character once into a 64 x 64 cell, measures
//   its advance and keeps its points; copies them, moved and tinted, into the
//   one shared point list drawn once a frame;
// - GDIFontLibClass: finds faces by name and caches one default-face font per
//   screen pixel size.
// Sizes are screen pixel heights, not interface units.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "render/RE_Buffers.h"

class TRenderObject;

inline constexpr TGUID IID_IMySymbol = {0xCB85BEA1, 0xB8CA, 0x42C1, {0xB1, 0x14, 0xEC, 0xCD, 0xC5, 0x7A, 0xE7, 0x36}};
inline constexpr TGUID IID_IFontInterface = {
    0xC83C88B8, 0x5B91, 0x4D3A, {0x96, 0xA8, 0x83, 0x27, 0x99, 0x7E, 0x0C, 0x33}};
inline constexpr TGUID IID_IGDIFontInterface = {
    0x2DB28E5A, 0x02FB, 0x4F7B, {0xAE, 0x00, 0x67, 0xB8, 0x32, 0xD1, 0x9D, 0xA2}};
inline constexpr TGUID IID_IRenderSymbols = {
    0xE5D57D57, 0xF5F2, 0x45DB, {0x9D, 0x51, 0x98, 0x27, 0x93, 0x2D, 0x1B, 0x48}};
inline constexpr TGUID IID_IFontLib = {0x7B0B7850, 0xD8A1, 0x4373, {0x8A, 0x8A, 0x77, 0x14, 0x73, 0xCE, 0xA7, 0x01}};

class IMySymbol {
public:
    virtual void SetWidth(float width) = 0;
    // Accepted and not kept.
    virtual void SetHeight(float height) = 0;
    virtual char16_t GetCode() const = 0;
    virtual void SetCode(char16_t code) = 0;
    virtual uint8_t GetByteCode() const = 0;
    virtual void SetByteCode(uint8_t code) = 0;
    virtual float GetWidth() const = 0;

protected:
    virtual ~IMySymbol() = default;
};

class IRenderSymbols;

class IFontInterface {
public:
    virtual IMySymbol* GetSymbol(char16_t code) = 0;
    virtual int32_t GetSize() const = 0;
    virtual const std::string& GetName() const = 0;
    virtual IRenderSymbols* GetRenderOps() const = 0;
    // Screen pixels.
    virtual float GetAdvance(char16_t code) = 0;

protected:
    virtual ~IFontInterface() = default;
};

class IRenderSymbols {
public:
    // Builds the character's points unless they exist.
    virtual void EnsureSymbol(char16_t code) = 0;
    // Appends the character's points at (x, y) screen pixels, tinted by
    // colour (ARGB) times each point's grey level.
    virtual void RenderSymbol(char16_t code, uint32_t colour, int32_t x, int32_t y) = 0;
    // Opens the shared point list for a frame.
    virtual void Begin() = 0;
    // Draws every point queued since Begin and closes the list.
    virtual void End() = 0;

protected:
    virtual ~IRenderSymbols() = default;
};

// --- Symbols and fonts ------------------------------------------------------------

class SymbolClass : public TEngineObject, public IMySymbol {
public:
    SymbolClass(char16_t code);
    const char* ClassName() const override { return "SymbolClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    void SetWidth(float width) override { Width = width; }
    void SetHeight(float) override {}
    char16_t GetCode() const override { return Code; }
    void SetCode(char16_t code) override { Code = code; }
    uint8_t GetByteCode() const override { return ByteCode; }
    void SetByteCode(uint8_t code) override { ByteCode = code; }
    float GetWidth() const override { return Width; }

    float Width = 0;      // advance, screen pixels
    char16_t Code;        // the UTF-16 code unit
    uint8_t ByteCode;     // its low 8 bits

protected:
    ~SymbolClass() override = default;
};

class GDISymbolClass : public SymbolClass {
public:
    using SymbolClass::SymbolClass;
    const char* ClassName() const override { return "GDISymbolClass"; }

protected:
    ~GDISymbolClass() override = default;
};

// Entries by character code in pages of 256 made on first use: a font draws
// a few hundred of its 65536 characters, and eleven fonts of full tables
// zeroed 11 MB at start-up.
template <class T>
class TCodeTable {
public:
    // The entry, nullptr while its page is not made.
    const T* Find(char16_t code) const
    {
        const auto& page = Pages_[code >> 8];
        return page ? &(*page)[code & 255] : nullptr;
    }
    T& operator[](char16_t code)
    {
        auto& page = Pages_[code >> 8];
        if (!page) page = std::make_unique<std::array<T, 256>>();
        return (*page)[code & 255];
    }
    template <class F>
    void ForEach(F&& f)
    {
        for (auto& page : Pages_)
            if (page)
                for (T& entry : *page) f(entry);
    }

private:
    std::array<std::unique_ptr<std::array<T, 256>>, 256> Pages_{};
};

class FontClass : public TEngineObject, public IFontInterface {
public:
    static constexpr size_t SymbolCount = 65536;

    FontClass();
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Frees the symbols and the renderer.
    void Free() override;

    virtual SymbolClass* CreateSymbol(char16_t code) = 0;
    // The symbol, made on first use.
    IMySymbol* GetSymbol(char16_t code) override;
    float GetAdvance(char16_t code) override;
    virtual bool Load(const std::string& name) = 0;

    int32_t GetSize() const override { return Size; }
    const std::string& GetName() const override { return Name; }
    IRenderSymbols* GetRenderOps() const override { return Renderer_; }
    void SetSize(int32_t size) { Size = size; }
    void SetName(const std::string& name) { Name = name; }
    // Owned from now on (an engine object implementing IRenderSymbols).
    void SetRenderOps(TEngineObject* renderer);

    std::string Name;    // the face name asked for
    int32_t Size = 0;    // pixel height

protected:
    ~FontClass() override = default;

private:
    TEngineObject* RendererObject_ = nullptr;
    IRenderSymbols* Renderer_ = nullptr;
    TCodeTable<SymbolClass*> Symbols_;
};

class GDIFontClass : public FontClass {
public:
    GDIFontClass() = default;
    const char* ClassName() const override { return "GDIFontClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    SymbolClass* CreateSymbol(char16_t code) override;
    // Builds the character first, so that its width exists.
    float GetAdvance(char16_t code) override;
    bool Load(const std::string&) override { return true; }

    // The face the glyph source draws: the full name the library matched.
    void SetHandle(const std::string& fullName, int32_t weight)
    {
        FaceFullName = fullName;
        Weight = weight;
    }
    std::string FaceFullName;
    int32_t Weight = 400;

protected:
    ~GDIFontClass() override = default;
};

// --- Points ---------------------------------------------------------------------------

// Points use the render engine's point format (FVF_DIFFUSE_TEX2, 32 bytes):
// x, y the pixel in the cell (then on the screen), z 0, the colour.
using TPointVertex = TVertexDiffuseTex2;

class PixelSymbolClass {
public:
    PixelSymbolClass() = default;
    ~PixelSymbolClass();
    PixelSymbolClass(const PixelSymbolClass&) = delete;
    PixelSymbolClass& operator=(const PixelSymbolClass&) = delete;

    // A chunk of count points from the buffer pools.
    void CreateBuffer(int32_t count);
    void Lock();
    void Unlock();
    // Point i of the locked buffer; a missing buffer or i past the count is fatal.
    TPointVertex* GetVertex(int32_t i);

    int32_t Count = 0;
    uint32_t FVF;
    uint32_t VertexSize;
    IVertexBuffer* Buffer = nullptr;
    TPointVertex* Locked = nullptr;
};

class PixelAnalizerClass : public TEngineObject, public IRenderSymbols {
public:
    // The shared list's size in points.
    static constexpr uint32_t MaxPoints = 500000;

    explicit PixelAnalizerClass(GDIFontClass* font);
    const char* ClassName() const override { return "PixelAnalizerClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    void EnsureSymbol(char16_t code) override;
    void RenderSymbol(char16_t code, uint32_t colour, int32_t x, int32_t y) override;
    void Begin() override;
    void End() override;

    // The character's points (nullptr before EnsureSymbol or without lit pixels).
    PixelSymbolClass* Points(char16_t code) const
    {
        const auto* entry = Symbols_.Find(code);
        return entry ? entry->get() : nullptr;
    }

    // The shared parts (end of the process, tests): the point list goes.
    static void ReleaseShared();
    // Points written since Begin (0 outside a frame).
    static uint32_t QueuedPoints();
    static TRenderObject* SharedPointList();

protected:
    ~PixelAnalizerClass() override = default;

private:
    void DrawSymbol(char16_t code);
    void SmoothSymbol();
    void AnalyseSymbol(char16_t code);

    GDIFontClass* Font_;  // not owned: the font owns this renderer
    TCodeTable<std::unique_ptr<PixelSymbolClass>> Symbols_;
};

// --- The library ---------------------------------------------------------------------------

class IFontLib {
public:
    // A new font of the face at size pixels (at most 32); nullptr after the
    // fatal report when no face has the name.
    virtual TEngineObject* CreateFont(const std::string& name, int32_t size) = 0;
    virtual void AddFont(TEngineObject* font) = 0;
    virtual bool FindFont(const std::string& name, int32_t size, TEngineObject*& font) = 0;
    // The default face at size (interface pixels) scaled to the screen.
    virtual IFontInterface* GetFont(float size) = 0;

protected:
    virtual ~IFontLib() = default;
};

class GDIFontLibClass : public TEngineObject, public IFontLib {
public:
    static constexpr int32_t MaxFontSize = 32;
    static constexpr int32_t CacheSize = 41;

    // Enumerates the faces of the glyph source.
    GDIFontLibClass();
    const char* ClassName() const override { return "GDIFontLibClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Free() override;

    TEngineObject* CreateFont(const std::string& name, int32_t size) override;
    void AddFont(TEngineObject* font) override;
    bool FindFont(const std::string& name, int32_t size, TEngineObject*& font) override;
    IFontInterface* GetFont(float size) override;
    void SetDefaultFace(const std::string& name);

    const std::vector<std::string>& FontList() const { return FontList_; }

protected:
    ~GDIFontLibClass() override = default;

private:
    std::vector<std::string> FontList_;       // full names, as enumerated
    std::array<GDIFontClass*, CacheSize> SizeCache_{};
    std::vector<GDIFontClass*> AllFonts_;
    std::string DefaultFace_;
};

// Made by the first text output; lives for the run.
extern GDIFontLibClass* gGDIFontLib;
