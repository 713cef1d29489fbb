dofile("Scripts/testlib.lua")
-- A broken effect file: the box text goes to stderr, post-processing stays
-- off, effects switched on change nothing and frames go on being drawn.
local started
function obj_Tick(ms)
  if not started then
    engine_EnableRender("1")
    SetPPParam("blur", "fBlurAmount", "1")
    startCapture()
    started = os.time()
    print("capture on")
  elseif os.time() - started >= 2 then  -- a whole second of capture at least: os.time counts whole seconds
    started = math.huge
    engine_CaptureOff()
    print("capture off")
    quit()
  end
end
