dofile("Scripts/testlib.lua")
-- Post-processing on; frames captured for a second, then "blur" switched on
-- with a parameter through engine_UpdatePostProcess and frames captured for
-- another second (each capture run makes its own folder). The scene is the
-- clear colour only, so every frame, before and after, must still show it
-- (the probe runs after the game).
local started, phase
function obj_Tick(ms)
  if not started then
    engine_EnableRender("1")
    startCapture()
    started = os.time()
    phase = 1
    print("capture on")
  elseif phase == 1 and os.time() - started >= 2 then  -- os.time counts whole seconds: each phase a second at least
    engine_CaptureOff()
    SetPPParam("blur", "fBlurSpread", "(2)")
    startCapture()
    phase = 2
    print("blur on")
  elseif phase == 2 and os.time() - started >= 4 then
    phase = 3
    engine_CaptureOff()
    print("capture off")
    quit()
  end
end
