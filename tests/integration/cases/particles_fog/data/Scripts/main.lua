-- Fog sprites: a location whose model has two "fog:" spheres spawns the
-- particle template "cloud" at each; its camera-distance controller hides
-- the one inside its fade distance. A frame is captured for check_fog.sh.
dofile("Scripts/testlib.lua")
dofile("Scripts/worldlib.lua")
useAlphaSystem()
local function sprite(id)
  return { id = id, texture_technique = 60, diffuse_color = "FFFFFF", specular_color = "000000",
           ambient_color = "000000", emissive_color = "000000", power = 0,
           diffuse_map = { name = "general/checker", mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 0 } }
end
for i, name in ipairs({ "fx_burst", "fx_smoke_blend", "fx_lamp", "fx_smoke_alpha" }) do
  materials[name] = sprite(20 + i)
end
fx = {
  cloud = { id = "cloud", type = "particle", texture = "fx/Cloud", ColorController = "CameraDist",
            CameraDistFactor = "2" },
  puff = { id = "puff", type = "particle", textures = "FX\\Puff0000.BMP", StartSize = "1", EndSize = "3" },
}
local ticks = 0
local started
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks == 1 then
    engine_ReloadFx()
    check(fx.cloud.hex ~= nil and fx.puff.hex ~= nil, "templates loaded")
    engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
    local loc = engine_LoadLocation("data/Systems/fog/location.cm")
    engine_AssignLocationToUHelper(loc, "gate")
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
