dofile("Scripts/testlib.lua")
-- The generated planet system whose sky dome's texture is a clip; no star
-- field, so the sky's own colour fills the frame.
mesh = mesh or {}
fx = fx or {}
mesh["Deep"] = { path = "data/Systems/alpha", name = "skymodel.cm", Stars = { disable = "1" } }

-- obj_Tick comes every 100 ms of game time, here on the clock (the
-- capture takes frames by the clock, so a fixed frame time would outrun it).
-- The damaged-clip case runs this script for a shorter time.
playTicks = playTicks or 50
local ticks = 0
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks == 1 then
    dofile("data/Systems/alpha/materials.lua")
    engine_CreatePlanetSystem("data/Systems/alpha/system.cm")
  elseif ticks == 2 then
    ini = ini or {}
    ini["capture_fps"] = "10"
    ini["capture_num_devices"] = "1"
    ini["capture_path_0"] = "capture0/"
    ini["capture_init"] = "1"
    engine_CaptureOn()
  elseif ticks == playTicks then
    -- Five seconds of play: the four-second clip once whole and again.
    engine_CaptureOff()
    print("clip shown")
    quit()
  end
end
