// Vertex-shader texts come from the data folder: any text must assemble or
// fail with a message, never crash, and what assembles names only inputs
// and constants the device can hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfxx_shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gfx::TVertexShaderCode code;
    std::string errors;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!gfxx::AssembleVertexShader(text, code, errors)) {
        if (errors.empty()) __builtin_trap();
        return 0;
    }
    if (code.Glsl.empty() || code.ConstCount > gfx::VSConstFCount) __builtin_trap();
    for (const auto& in : code.Inputs)
        if (in.Register >= 16) __builtin_trap();
    return 0;
}
