static float4 a = float4(1, -2, 3e2, .5);
float3 b : COLOR < string UIName = "b"; > = {1, 2, 3};
/* c */ struct S { float x; };
float4 f(float2 uv : TEXCOORD0) : COLOR { if (uv.x > 0) { return 1; } return 0; }
sampler s = sampler_state { Texture = <t>; };
texture t;
#define X 1
technique copy < int n = 1; > { pass P0 { PixelShader = compile ps_2_0 f(); } }
