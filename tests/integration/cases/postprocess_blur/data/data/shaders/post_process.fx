// Only what the blur needs, for the run with post-processing switched on.
float2 vInvSourceSize;
texture g_txNoise;
float fBlurSpread = 1.0;
float fBlurAmount = 0.5;

technique copy { pass P0 { } }
technique hblur { pass P0 { } }
technique vblur { pass P0 { } }
technique merge_2 { pass P0 { } }
