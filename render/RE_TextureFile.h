#pragma once
// Texture files into device textures, as the texture manager loads them:
// DDS through the device layer's DDS reader (its levels kept when the asked
// format and size are the file's), BMP, JPEG, PNG, PPM and TGA decoded to
// 32-bit pixels; then resized, converted (including DXT1/3/5 compression) and given
// the asked mip chain. Every failure says why; nothing reads past a file.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx.h"

struct TTextureFileInfo {
    uint32_t Width = 0, Height = 0;
    uint32_t Format = 0;     // the file's D3DFMT_ (X8R8G8B8 or A8R8G8B8 for decoded images)
    uint32_t MipLevels = 1;  // levels in the file
};

// The bytes of a texture file; a result below 0, with the reason in why,
// where it cannot be read.
int32_t RE_ReadTextureFile(const std::string& path, std::string& bytes, std::string& why);
// The size and format of an image file. A result below 0 on failure, with
// the reason in why.
int32_t RE_GetTextureFileInfo(const std::string& path, TTextureFileInfo& info, std::string& why);
// The same for the bytes of a file.
int32_t RE_GetTextureInfoFromMemory(const std::string& bytes, TTextureFileInfo& info, std::string& why);

// A texture from an image file. width, height 0: the file's size rounded up
// to powers of two; mipLevels 0: a full chain; format 0: the file's own.
// A result below 0 on failure, with the reason in why; out is then nil.
int32_t RE_CreateTextureFromFile(gfx::IDevice& device, const std::string& path, uint32_t width, uint32_t height,
                                 uint32_t mipLevels, uint32_t usage, uint32_t format, uint32_t pool,
                                 std::shared_ptr<gfx::ITexture>& out, std::string& why);
// The same for the bytes of a file.
int32_t RE_CreateTextureFromMemory(gfx::IDevice& device, const std::string& bytes, uint32_t width, uint32_t height,
                                   uint32_t mipLevels, uint32_t usage, uint32_t format, uint32_t pool,
                                   std::shared_ptr<gfx::ITexture>& out, std::string& why);
