// Effect files come from the data folder: any text must be read or refused
// with a message, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfxx_effect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gfxx::TEffectDecl decl;
    std::string messages;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!gfxx::ParseEffectText(text, "fuzz.fx", decl, messages) && messages.empty()) __builtin_trap();
    for (const auto& p : decl.Params)
        if (p.Columns > 4) __builtin_trap();
    return 0;
}
