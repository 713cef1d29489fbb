// Shader texts come from the data folder: any text must assemble or fail
// with a message, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfxx_shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gfx::TPixelShaderCode code;
    std::string errors;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!gfxx::AssemblePixelShader(text, code, errors) && errors.empty()) __builtin_trap();
    return 0;
}
