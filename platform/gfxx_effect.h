#pragma once
// Full-screen effects from an effect file, run as built-in GLSL per named
// technique.
//
// From the file only this is read, in the file's own syntax (C-like, with //
// and /* */ comments): the top-level parameter declarations
//   [uniform] float|float2|float3|float4 NAME [: SEMANTIC] [<...>] [= DEFAULT];
//   texture NAME [...];
// (DEFAULT: a number, {a, b, ...} or floatN(a, b, ...)) and the names of the
// techniques (technique NAME { ... }). Everything else (functions, samplers,
// structs, static or other-typed variables, the passes' bodies) is skipped.
// Every technique must be one this engine has GLSL for (BuiltinTechniques);
// its program reads the source image from stages 0 and 1, the noise texture
// (the texture parameter "g_txNoise") from stage 2, "vInvSourceSize" and its
// own parameters by name, falling back to built-in values for names the file
// does not declare.
//
// A pass sets its pixel shader, its constants, the noise texture, linear or
// point filtering on stages 0..2 and plain drawing states (no depth, blending,
// culling or fog); End puts every one of them back as Begin found it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx.h"

namespace gfxx {

enum class EEffectParamType { Float, Texture };

struct TEffectParamDesc {
    std::string Name;
    EEffectParamType Type = EEffectParamType::Float;
    uint32_t Columns = 1;  // floats of a float parameter (1..4)
    uint32_t Bytes = 4;    // 4 x Columns; 0 for a texture
    uint32_t Line = 0;     // where the file declares it
    float Default[4] = {0, 0, 0, 0};
};

struct TEffectTechniqueDecl {
    std::string Name;
    uint32_t Line = 0;
};

// What a file declares, in file order.
struct TEffectDecl {
    std::vector<TEffectParamDesc> Params;
    std::vector<TEffectTechniqueDecl> Techniques;
};

// Reads the declarations of an effect text. False on a syntax fault, with
// messages in compiler style, one a line: "FILE(LINE): error: ...".
bool ParseEffectText(const std::string& text, const std::string& fileName, TEffectDecl& out, std::string& messages);

// The technique names this engine runs.
const std::vector<std::string>& BuiltinTechniques();

class IEffect {
public:
    IEffect() = default;
    IEffect(const IEffect&) = delete;
    IEffect& operator=(const IEffect&) = delete;
    virtual ~IEffect() = default;

    // False when the file declares no parameter of that name.
    virtual bool GetParameterDesc(const std::string& name, TEffectParamDesc& desc) const = 0;
    // Writes the first bytes of a float parameter (at most its size).
    virtual int32_t SetValue(const std::string& name, const void* data, uint32_t bytes) = 0;
    virtual int32_t GetValue(const std::string& name, void* data, uint32_t bytes) const = 0;
    virtual int32_t SetTexture(const std::string& name, const std::shared_ptr<gfx::ITexture>& texture) = 0;
    // Fails for a name the file does not declare.
    virtual int32_t SetTechnique(const std::string& name) = 0;
    virtual const std::string& GetTechnique() const = 0;
    // flags are accepted and ignored: states are always kept and put back.
    virtual int32_t Begin(uint32_t* passes, uint32_t flags) = 0;
    virtual int32_t BeginPass(uint32_t pass) = 0;
    // Sends parameter values changed inside a pass.
    virtual int32_t CommitChanges() = 0;
    virtual int32_t EndPass() = 0;
    virtual int32_t End() = 0;
    virtual const TEffectDecl& GetDecl() const = 0;
};

// The effect of a text for a device; fileName only names it in messages.
// A result below 0 with messages when the text does not parse, declares a
// technique without built-in GLSL, or a program cannot be made. Over the
// recording device every effect call is logged ("Effect.SetTechnique(copy)").
int32_t CreateEffectFromText(const std::shared_ptr<gfx::IDevice>& device, const std::string& text,
                             const std::string& fileName, std::shared_ptr<IEffect>& out, std::string& messages);
// The same for a file; an unreadable file gives "FILE: error: cannot open file".
int32_t CreateEffectFromFile(const std::shared_ptr<gfx::IDevice>& device, const std::string& fileName,
                             std::shared_ptr<IEffect>& out, std::string& messages);

}  // namespace gfxx
