-- A planet of scene class 10 at the generated system's "planet_place",
-- 3000 ahead of the eye and 900 below it in planet space, radius 600, with
-- a flat ring plate: a few frames are captured for check_planet.sh.
dofile("Scripts/testlib.lua")
dofile("Scripts/planetlib.lua")
spacemodel = { earth = { mesh = "planetmesh", base_geomobject = "body", atmosphere = { { geomobject = "ring_a" } } } }
local ticks = 0
local started
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks == 1 then
    engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
    engine_AddVar("mesh", "earth", "TGameMesh")
    engine_AddVar("obj", "world", "TGameObject")
    engine_SetVar("obj.world.max_name", "planet_place")
    engine_SetVar("obj.world.SOClass", "10")
    engine_SetVar("obj.world.spacemodel", "earth")
  elseif ticks == 3 then
    startCapture()
    started = os.time()
  -- Capture keeps wall-clock time and serves its first frame after its
  -- first timer step: ten ticks can pass before it, so at least a second.
  elseif ticks >= 12 and os.time() - started >= 2 then
    started = math.huge
    engine_CaptureOff()
    print("shot taken")
    quit()
  end
end
