#pragma once
// Pixel-shader assembly text (ps_1_1 .. ps_1_4, ps_2_0) to the GLSL the
// device runs (gfx::TPixelShaderCode).
//
// The subset understood; anything else fails with a message naming the line:
// - versions ps.1.1, ps.1.2, ps.1.3, ps.1.4, ps.2.0 (also written ps_1_1 ...);
// - comments after // or ; and between /* */;
// - registers r (temporaries), c (constants: def or SetPixelShaderConstantF),
//   t (texture registers / coordinates), v0, v1 (diffuse, specular), s
//   (samplers, 2.0), oC0 (2.0 output);
// - def, dcl (2.0: t, v and dcl_2d s), phase, nop;
// - texture: tex, texcoord (1.1-1.3), texld, texcrd (1.4), texld, texldp,
//   texldb (2.0), texkill;
// - arithmetic: mov add sub mul mad lrp dp3 dp4 cnd cmp, and in 2.0 also rcp
//   rsq exp log pow min max frc abs nrm crs dp2add;
// - instruction modifiers _sat _x2 _x4 _x8 _d2 _d4 _d8 _pp; co-issue with +;
// - source modifiers - 1- _bias _bx2 _x2, swizzles and write masks.
// Not understood: the 1.x texture-matrix, bump and register-remap
// instructions, _dz/_dw, cube and volume samplers, flow control, ps_2_x and
// ps_3_0, vertex shaders.
#include <string>

#include "platform/gfx.h"

namespace gfxx {

// False with a message in errors ("line 4: unknown instruction 'texbem'")
// when the text is outside the subset; out is then untouched.
bool AssemblePixelShader(const std::string& text, gfx::TPixelShaderCode& out, std::string& errors);

}  // namespace gfxx
