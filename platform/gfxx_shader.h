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
// ps_3_0.
#include <string>

#include "platform/gfx.h"

namespace gfxx {

// False with a message in errors ("line 4: unknown instruction 'texbem'")
// when the text is outside the subset; out is then untouched.
bool AssemblePixelShader(const std::string& text, gfx::TPixelShaderCode& out, std::string& errors);

// Vertex-shader assembly text (vs_1_1, vs_2_0, vs_3_0) to the GLSL the device
// runs (gfx::TVertexShaderCode). The subset understood; anything else fails
// with a message naming the line:
// - registers r, v (declared with dcl_<semantic>), c (def or
//   SetVertexShaderConstantF; c[a0.x + n] reads the constants set, not a
//   def), a0.x (mov in 1.1, mova from 2.0), outputs oPos oD0 oD1 oT0..oT7
//   oFog oPts (1.1, 2.0) or declared o registers (3.0: position, color0/1,
//   texcoord0..7, fog, psize);
// - def, dcl, nop; mov add sub mul mad dp3 dp4 rcp rsq min max slt sge exp
//   expp log logp lit dst frc m4x4 m4x3 m3x4 m3x3 m3x2, and from 2.0 abs
//   nrm crs pow lrp sgn; _sat in 3.0; negation, swizzles and write masks.
// Not understood: flow control (and with it the i and b registers),
// texture reads, predicates, vs_2_x.
bool AssembleVertexShader(const std::string& text, gfx::TVertexShaderCode& out, std::string& errors);

}  // namespace gfxx
