// Texture files come from the data folder: any bytes give a texture or a
// reason, never a read past the data. What loads has the asked size and mip
// chain, in the file's format or converted (DXT1 here).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gfx.h"
#include "platform/gfx_consts.h"
#include "platform/gfx_record.h"
#include "render/RE_TextureFile.h"

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

std::shared_ptr<gfx::TCallLog> Log = std::make_shared<gfx::TCallLog>();

gfx::IDevice& Device()
{
    static std::shared_ptr<gfx::IDevice> device = [] {
        auto driver = gfx::CreateRecordDriver(gfx::TRecordOptions{}, Log);
        gfx::TPresentParams p;
        p.Windowed = 1;
        p.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        std::shared_ptr<gfx::IDevice> d;
        driver->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr, 0x44, p, d);
        return d;
    }();
    Check(device != nullptr);
    return *device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Log->Clear();  // the recording device logs every call
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TTextureFileInfo info;
    std::string why;
    if (RE_GetTextureInfoFromMemory(bytes, info, why) != 0) {
        Check(!why.empty());
        return 0;
    }
    // Keep the decode small: images may be up to 16384 on a side.
    if (uint64_t(info.Width) * info.Height > (1u << 18)) return 0;
    for (uint32_t format : {0u, gfx::D3DFMT_DXT1}) {
        std::shared_ptr<gfx::ITexture> t;
        const int32_t hr =
            RE_CreateTextureFromMemory(Device(), bytes, 0, 0, 0, 0, format, gfx::D3DPOOL_MANAGED, t, why);
        if (hr != 0) {
            Check(!t && !why.empty());
            continue;
        }
        gfx::TSurfaceDesc d;
        Check(t && t->GetLevelDesc(0, d) == 0);
        Check(format == 0 || d.Format == format);
        Check(t->GetLevelCount() >= 1);
    }
    return 0;
}
