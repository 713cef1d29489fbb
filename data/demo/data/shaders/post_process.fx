// Full-screen effects over the 3D frame. Each technique reads its source
// image from stage 0 (and stage 1 where it merges two), draws the screen
// quad and writes one target. The engine sets vInvSourceSize for every pass;
// scripts reach the other parameters by name.

float2 vInvSourceSize;
texture g_txNoise;

// Blur: the spread of the taps in texels of the pass target, and how much
// of the blurred image is mixed into the frame.
float fBlurSpread = 1.0;
float fBlurAmount = 0.7;

// Bloom: light above the threshold is spread and added back, scaled.
float fBrightThreshold = 0.7;
float fBloomSpread = 1.0;
float fBloomScale = 1.5;

// Radial blur: towards this screen point (0..1), this far.
float2 vRadialCenter = {0.5, 0.5};
float fRadialStrength = 0.04;

sampler sSource : register(s0);
sampler sSecond : register(s1);
sampler sNoise : register(s2) = sampler_state { Texture = <g_txNoise>; };

float4 Copy(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(sSource, uv);
}

// The engine runs its own program for each technique named here; a pass
// body says nothing it reads.
technique copy { pass P0 { PixelShader = compile ps_2_0 Copy(); } }
technique hblur { pass P0 { } }
technique vblur { pass P0 { } }
technique merge_2 { pass P0 { } }
technique brightpass { pass P0 { } }
technique hbloom { pass P0 { } }
technique vbloom { pass P0 { } }
technique bloom_add { pass P0 { } }
technique radian_blur { pass P0 { } }
