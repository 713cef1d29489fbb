float2 vInvSourceSize;
float fBlurAmount = {0.5 0.5};

technique copy { pass P0 { } }
