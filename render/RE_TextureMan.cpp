#include "render/RE_TextureMan.h"

#include "core/Errors.h"
#include "core/VarManager.h"
#include "core/misc.h"
#include "platform/dxerr.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "render/RE_D3D.h"
#include "render/RE_TextureFile.h"
#include "render/RE_Video.h"

using namespace gfx;

namespace {

// Whether the file name itself has an extension. Looking for a dot in the
// whole path would take a data folder such as "/home/x/game.data/" for an
// extension, and no name without one would ever be completed.
bool HasExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.find('.', start) != std::string::npos;
}

}  // namespace

// --- ITexture ------------------------------------------------------------------------------

const TSurfaceDesc& ::ITexture::GetSurfaceDesc() const
{
    static const TSurfaceDesc none;
    return none;
}

// --- TextureNodeClass ---------------------------------------------------------------------

bool TextureNodeClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_ITexture) {
        *out = static_cast<::ITexture*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void TextureNodeClass::Free()
{
    if (VideoRenderer) {
        TEngineObject* renderer = VideoRenderer;
        VideoRenderer = nullptr;
        renderer->Free();
    }
    D3DTexture.reset();
    TEngineObject::Free();
}

const std::shared_ptr<gfx::ITexture>& TextureNodeClass::GetD3DTexture()
{
    if (ReloadMark) Reload();
    return D3DTexture;
}

void TextureNodeClass::ReadDesc()
{
    Desc = {};
    if (D3DTexture) D3DTexture->GetLevelDesc(0, Desc);
}

void TextureNodeClass::SetTexture(const std::shared_ptr<gfx::ITexture>& texture)
{
    D3DTexture = texture;
    if (!texture) return;
    std::shared_ptr<ISurface> surface;
    if (texture->GetSurfaceLevel(0, surface) != D3D_OK || !surface) {
        ReportError("TextureNodeClass.SetTexture: _tex.GetSurfaceLevel(0,surf)", "mhl");
        return;
    }
    Desc = {};
    surface->GetDesc(Desc);
}

void TextureNodeClass::CreateFromFile(const std::string&, const std::string& key, const std::string& file,
                                      const std::string& sourceName, uint32_t format, bool mipMaps)
{
    Key = key;
    SourceName = sourceName;
    MipMapsWanted = mipMaps ? 1 : 0;
    std::string f = file;
    if (!HasExtension(f)) {
        for (const char* ext : {".dds", ".jpg", ".bmp", ".avi"}) {
            if (!fs::FileExists(f + ext)) continue;
            f += rtl::UpperCase(ext);
            // A DDS file keeps the format it was written in.
            if (f.ends_with(".DDS")) format = 0;
            break;
        }
    }
    // The file as it is named on disk: the key is upper-cased, and a report
    // naming "TEXTURES/FX/CLOUD.DDS" sends the author looking for a file
    // that does not exist by that name. Looked up once: a name as it is on
    // disk resolves to itself.
    std::string path = fs::Resolve(f);
    if (!fs::FileExists(path)) {
        WriteErrLog("TEXTURE NOT FOUND: " + f);
        f = DataPath + "textures/general/checker.bmp";
        path = fs::Resolve(f);
    }
    MipLevels = mipMaps ? 0 : 1;
    File = f;
    const std::string upper = rtl::UpperCase(f);
    if (upper.ends_with(".AVI") && fs::FileExists(path)) {
        // The video renderer plays the file into the node's texture; the
        // file is kept so the node is never reloaded.
        auto* renderer = VideoRendererClass::Create();
        VideoRenderer = renderer;
        renderer->Load(f);
        renderer->SetLoop(1);
        renderer->Play();
        SetTexture(renderer->GetTexture());
        MipLevels = 1;
        ReloadMark = 0;
        return;
    }
    // The file is read once, for its size and for its pixels.
    std::string bytes, readWhy;
    int32_t readResult = 1;  // not read yet
    const auto readOnce = [&](std::string& why) {
        if (readResult == 1) readResult = RE_ReadTextureFile(path, bytes, readWhy);
        if (readResult != D3D_OK) why = readWhy;
        return readResult;
    };
    uint32_t width = 0, height = 0;  // 0: the loader's default size
    if (SizeSwitch > 0) {
        TTextureFileInfo info;
        std::string why;
        if ((readOnce(why) == D3D_OK ? RE_GetTextureInfoFromMemory(bytes, info, why) : readResult) != D3D_OK) {
            ReportDamagedFile(path, why);
            ReportError("D3DXGetImageInfoFromFile: " + path + ": " + why, "mhl");
            return;
        }
        width = info.Width;
        height = info.Height;
    }
    if ((format == D3DFMT_R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5) &&
        upper.find("/FX/") == std::string::npos)
        format = D3DFMT_DXT1;
    D3DTexture.reset();
    std::string why;
    const int32_t hr = !d3dd                     ? dxerr::D3DERR_INVALIDCALL
                       : readOnce(why) != D3D_OK ? readResult
                                                 : RE_CreateTextureFromMemory(*d3dd, bytes, width, height, MipLevels,
                                                                              0, format, D3DPOOL_MANAGED, D3DTexture,
                                                                              why);
    if (hr != D3D_OK) {
        D3DTexture.reset();
        // The reader's reason ("truncated at level 0" ...) says what is wrong with the file.
        ReportDamagedFile(path, why.empty() ? std::string("cannot be read as a texture") : why);
        ReportHResult(hr < 0 ? hr : dxerr::E_FAIL,
                      "Failed TextureNodeClass.CreateFromFile: d3dxCreateTextureFromFile(" + path +
                          "): " + (why.empty() ? std::string() : why + ": "),
                      "mhl");
        return;
    }
    ReadDesc();
    ReloadMark = 0;
}

void TextureNodeClass::Reload()
{
    ReloadMark = 0;
    if (File.empty() || rtl::UpperCase(File).ends_with(".AVI")) return;
    D3DTexture.reset();
    CreateFromFile("", rtl::UpperCase(Key), rtl::UpperCase(File), SourceName, Desc.Format, MipMapsWanted != 0);
}

void TextureNodeClass::MarkForReload()
{
    if (D3DTexture && !Key.empty()) ReloadMark = 1;
}

// --- TextureManagerClass --------------------------------------------------------------------

TextureManagerClass::TextureManagerClass()
{
    Append(new TextureNodeClass(this));
}

bool TextureManagerClass::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_ITextureManager) {
        *out = static_cast<ITextureManager*>(this);
        return true;
    }
    return TEngineObject::QueryInterface(iid, out);
}

void TextureManagerClass::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS)
        std::erase_if(Nodes_, [sender](TextureNodeClass* n) { return static_cast<TEngineObject*>(n) == sender; });
    TEngineObject::Message(sender, msg, param);
}

void TextureManagerClass::Free()
{
    // One at a time from the list itself: a node may free others as it goes
    // (a video texture's renderer frees its quad's node), and a copy of the
    // list would free those twice.
    while (!Nodes_.empty()) {
        TextureNodeClass* n = Nodes_.front();
        Nodes_.erase(Nodes_.begin());
        n->Manager = nullptr;
        n->Free();
    }
    TEngineObject::Free();
}

TextureNodeClass* TextureManagerClass::Append(TextureNodeClass* node)
{
    Nodes_.push_back(node);
    Link(node);
    return node;
}

std::string TextureManagerClass::KeyOf(const std::string& name)
{
    std::string n = rtl::UpperCase(SlashPath(name));
    const size_t at = n.find("TEXTURES/");
    if (at != std::string::npos) n = n.substr(at + 9);
    return rtl::UpperCase(DataPath + "TEXTURES/" + n);
}

::ITexture* TextureManagerClass::GetTexture(const std::string& name, uint32_t format, bool mipMaps)
{
    return LoadTexture(name, 1, format, mipMaps);
}

::ITexture* TextureManagerClass::LoadTexture(const std::string& name, int32_t divider, uint32_t format, bool mipMaps)
{
    const std::string key = KeyOf(name);
    for (TextureNodeClass* n : Nodes_)
        if (n && n->Key == key) return n;
    auto* node = Append(new TextureNodeClass(this));
    node->SetDivider(divider);
    node->CreateFromFile("", key, key, name, format, mipMaps);
    return node;
}

::ITexture* TextureManagerClass::AddTexture(const std::string& name, const std::shared_ptr<gfx::ITexture>& texture)
{
    auto* node = Append(new TextureNodeClass(this));
    node->Key = name;
    node->SetTexture(texture);
    return node;
}

bool TextureManagerClass::RE_FindTextureByFileName(const std::string& name, ::ITexture*& out)
{
    for (TextureNodeClass* n : Nodes_) {
        if (!n) {
            ReportError("TextureManagerClass.RE_FindTextureByFileName: tnode = nil", "mhl");
            return false;
        }
        if (StrSameNoCase(n->SourceName, name)) {
            out = n;
            return true;
        }
    }
    WriteLog("--------------------------begin texes[]--------------------------");
    WriteLog("looking for: " + name);
    for (TextureNodeClass* n : Nodes_) WriteLog(n->SourceName);
    WriteLog("--------------------------end texes[]--------------------------");
    return false;
}

void TextureManagerClass::RE_ReloadTexture(const std::string& name)
{
    ::ITexture* t = nullptr;
    if (!RE_FindTextureByFileName(name, t)) {
        ReportError("TextureManagerClass.RE_ReloadTexture: tex not found: " + name, "mhl");
        return;
    }
    t->Reload();
}

::ITexture* TextureManagerClass::GetDefaultTexture()
{
    return Nodes_.empty() ? nullptr : Nodes_[0];
}

void TextureManagerClass::ReloadAllTextures()
{
    ResetTextureCache();
    for (size_t i = 1; i < Nodes_.size(); ++i) Nodes_[i]->MarkForReload();
}

// --- The manager of the run -------------------------------------------------------------------

namespace {

TextureManagerClass*& TheManager()
{
    static TextureManagerClass* manager = nullptr;
    return manager;
}

// Made with the module, before the device, as the drawing code expects.
[[maybe_unused]] const bool MadeAtStart = (TextureManager(), true);

}  // namespace

TextureManagerClass* TextureManager()
{
    TextureManagerClass*& m = TheManager();
    if (!m) m = new TextureManagerClass();
    return m;
}

void RE_ResetTextureManager()
{
    TextureManagerClass*& m = TheManager();
    if (m) m->Free();
    m = new TextureManagerClass();
}
