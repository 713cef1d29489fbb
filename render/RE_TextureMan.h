#pragma once
// Textures: every texture of the program is loaded and shared through one
// manager.
//
// TextureManagerClass:
// - turns a name relative to the data folder's "TEXTURES/" folder (with or
//   without extension, any slashes, any case) into a key and shares one
//   node per key;
// - completes names without extension (.dds, .jpg, .bmp, .avi in that
//   order) and loads the checker bitmap under the asked key when no file is
//   there;
// - wraps device textures made elsewhere (render targets, video frames);
// - marks every texture for reload; each reloads when next drawn.
// TextureNodeClass: one texture as materials, effects and the interface hold
// it. Holders read the device texture from the node each time they draw, so
// the manager can reload it behind them.
// Files are found through the case-blind path resolver and read by the
// device layer's image loaders; a file that cannot be read is a fatal
// report naming it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eClasses.h"
#include "platform/gfx.h"

inline constexpr TGUID IID_ITexture = {0x49182A4D, 0xBC9B, 0x44A1, {0xA6, 0x20, 0xFF, 0x80, 0xFD, 0x85, 0x44, 0xE5}};
inline constexpr TGUID IID_ITextureManager = {
    0x80800868, 0x3AFD, 0x4B54, {0xB5, 0x24, 0x42, 0x1D, 0xB7, 0x6C, 0xFF, 0xB4}};

// A texture as its holders see it. Only GetD3DTexture is required: the other
// operations answer "nothing" for textures that do not come from the manager
// (a device texture wrapped by its user).
class ITexture {
public:
    // The device texture, reloaded first when the node is marked; nil for
    // the default texture. By reference: every stage asks for it on every
    // draw, and a copy would count the texture's users up and down each time.
    virtual const std::shared_ptr<gfx::ITexture>& GetD3DTexture() = 0;
    // The lookup key.
    virtual std::string GetName() const { return {}; }
    // The file actually loaded (after the extension trials and the fallback).
    virtual std::string GetFileName() const { return {}; }
    // The name exactly as it was asked for.
    virtual std::string GetSourceName() const { return {}; }
    // What the loader was asked for: 0 a full mip chain, 1 none.
    virtual uint32_t GetMipLevels() const { return 1; }
    // Level 0 of the device texture as last loaded or set.
    virtual const gfx::TSurfaceDesc& GetSurfaceDesc() const;
    // Stores the device texture (nil allowed) and reads its level-0 description.
    virtual void SetTexture(const std::shared_ptr<gfx::ITexture>& texture) {}
    // Loads file into the node under key (the first text is not used).
    virtual void CreateFromFile(const std::string& unused, const std::string& key, const std::string& file,
                                const std::string& sourceName, uint32_t format, bool mipMaps)
    {
    }
    virtual void Reload() {}
    // Only nodes with a device texture and a key are marked.
    virtual void MarkForReload() {}
    // > 0: the texture takes the image file's own size; else the loader's default.
    virtual void SetDivider(int32_t divider) {}

protected:
    virtual ~ITexture() = default;
};

class ITextureManager {
public:
    // LoadTexture with divider 1.
    virtual ITexture* GetTexture(const std::string& name, uint32_t format, bool mipMaps) = 0;
    // The shared node of the name's key, loaded now when new. format: a
    // D3DFMT_ code, 0 for the file's own.
    virtual ITexture* LoadTexture(const std::string& name, int32_t divider, uint32_t format, bool mipMaps) = 0;
    // A new node around an existing device texture (nil allowed), keyed name;
    // no lookup first.
    virtual ITexture* AddTexture(const std::string& name, const std::shared_ptr<gfx::ITexture>& texture) = 0;
    // The first node whose source name equals name ignoring case.
    virtual bool RE_FindTextureByFileName(const std::string& name, ITexture*& out) = 0;
    // Reloads the node of that source name; an unknown name is fatal.
    virtual void RE_ReloadTexture(const std::string& name) = 0;
    // Node 0: no name, no device texture.
    virtual ITexture* GetDefaultTexture() = 0;
    // Forgets the device's stage textures and marks every node but node 0.
    virtual void ReloadAllTextures() = 0;

protected:
    virtual ~ITextureManager() = default;
};

class TextureManagerClass;

class TextureNodeClass : public TEngineObject, public ITexture {
public:
    explicit TextureNodeClass(TextureManagerClass* manager) : Manager(manager) {}
    const char* ClassName() const override { return "TextureNodeClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Lets go of the device texture; the manager hears of it and drops the node.
    void Free() override;

    const std::shared_ptr<gfx::ITexture>& GetD3DTexture() override;
    std::string GetName() const override { return Key; }
    std::string GetFileName() const override { return File; }
    std::string GetSourceName() const override { return SourceName; }
    uint32_t GetMipLevels() const override { return MipLevels; }
    const gfx::TSurfaceDesc& GetSurfaceDesc() const override { return Desc; }
    void SetTexture(const std::shared_ptr<gfx::ITexture>& texture) override;
    void CreateFromFile(const std::string& unused, const std::string& key, const std::string& file,
                        const std::string& sourceName, uint32_t format, bool mipMaps) override;
    void Reload() override;
    void MarkForReload() override;
    void SetDivider(int32_t divider) override { SizeSwitch = divider; }

    TextureManagerClass* Manager;  // nil once the manager let go of the node
    std::shared_ptr<gfx::ITexture> D3DTexture;
    std::string SourceName;  // as the caller of LoadTexture gave it
    std::string Key;         // the lookup key; for added textures the name given
    std::string File;        // the file loaded; empty for added textures
    gfx::TSurfaceDesc Desc;  // level 0, read whenever a texture is loaded or set
    uint32_t MipLevels = 0;  // asked of the loader: 0 a full chain, 1 none
    // The renderer that plays a video texture into this node (owned); nil otherwise.
    TEngineObject* VideoRenderer = nullptr;
    uint8_t ReloadMark = 1;  // 1 until the first load, and again when marked
    uint8_t MipMapsWanted = 0;
    int32_t SizeSwitch = 0;  // > 0: the image file's own width and height

protected:
    ~TextureNodeClass() override = default;

private:
    void ReadDesc();
};

class TextureManagerClass : public TEngineObject, public ITextureManager {
public:
    // With node 0, the default texture.
    TextureManagerClass();
    const char* ClassName() const override { return "TextureManagerClass"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    // A node that is freed leaves the list.
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // Frees every node (end of the process, tests).
    void Free() override;

    ITexture* GetTexture(const std::string& name, uint32_t format, bool mipMaps) override;
    ITexture* LoadTexture(const std::string& name, int32_t divider, uint32_t format, bool mipMaps) override;
    ITexture* AddTexture(const std::string& name, const std::shared_ptr<gfx::ITexture>& texture) override;
    bool RE_FindTextureByFileName(const std::string& name, ITexture*& out) override;
    void RE_ReloadTexture(const std::string& name) override;
    ITexture* GetDefaultTexture() override;
    void ReloadAllTextures() override;

    // The key of a name: data folder + "TEXTURES/" + the name after its first
    // "TEXTURES/", slashes forward, upper case.
    static std::string KeyOf(const std::string& name);

    const std::vector<TextureNodeClass*>& Nodes() const { return Nodes_; }

protected:
    ~TextureManagerClass() override = default;

private:
    TextureNodeClass* Append(TextureNodeClass* node);

    std::vector<TextureNodeClass*> Nodes_;  // creation order; node 0 the default
};

// The manager of the run, made on first use (before the device exists).
TextureManagerClass* TextureManager();
// Frees the manager with its nodes and makes a fresh one (tests; nothing may
// hold a node of the old one).
void RE_ResetTextureManager();
