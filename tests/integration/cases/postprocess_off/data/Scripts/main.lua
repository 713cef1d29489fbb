dofile("Scripts/testlib.lua")
-- Without post-processing in the settings: switching the chain and effects
-- on changes nothing, and no effect file is read (there is none here).
local started
function obj_Tick(ms)
  if not started then
    engine_EnableRender("1")
    SetPPParam("blur", "fBlurAmount", "1")
    SetPPParam("bloom", "fBloomScale", "4")
    startCapture()
    started = os.time()
    print("capture on")
  elseif os.time() - started >= 2 then  -- a whole second of capture at least: os.time counts whole seconds
    started = math.huge
    DisablePPEffect("bloom")
    engine_CaptureOff()
    print("capture off")
    quit()
  end
end
