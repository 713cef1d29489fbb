dofile("Scripts/testlib.lua")
-- The generated planet system with its star field, post-processing on:
-- frames captured for a few ticks, then "blur" switched on with a parameter
-- through engine_UpdatePostProcess and frames captured for a few more (each
-- capture run makes its own folder). check_stars.sh looks at them after the
-- game.
mesh = mesh or {}
fx = fx or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm", Stars = { maxstars = 200, maxbigstars = 100 } }

local ticks = 0
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks == 1 then
    dofile("data/Systems/alpha/materials.lua")
    check(engine_CreatePlanetSystem("data/Systems/alpha/system.cm") ~= 0, "the planet system")
    engine_EnableRender("1")
  elseif ticks == 3 then
    startCapture()
    print("capture on")
  elseif ticks == 8 then
    engine_CaptureOff()
    SetPPParam("blur", "fBlurSpread", "(1)")
    print("blur on")
  elseif ticks == 9 then
    startCapture()
    print("capture on")
  elseif ticks == 14 then
    engine_CaptureOff()
    print("capture off")
    quit()
  end
end
