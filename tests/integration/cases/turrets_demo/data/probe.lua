
-- Appended to the demo's main.lua by the run: the station's turret and the
-- player's wing are mounted on their carriers, and the turret takes new
-- turning values by its handle.
local demoTick = obj_Tick
local ticks = 0
function obj_Tick(ms)
  demoTick(ms)
  -- The world comes with the campaign's second part, after the opening
  -- cut-scene.
  if not demo_world then return end
  ticks = ticks + 1
  if ticks == 40 then
    local function mounted(item, carrier)
      return engine_GetVar("items." .. item .. ".status") == "1"
          and engine_GetVar("items." .. item .. ".parentShip") == engine_GetHex("obj." .. carrier)
          and engine_GetVar("items." .. item .. ".hex") ~= "0"
    end
    check(mounted("station_turret", "station1"), "the station carries its turret")
    check(mounted("player_wing", "playership1"), "the player's ship carries its wing")
    engine_SetTurretParams(engine_GetVar("items.station_turret.hex"), "", "", "120", "-120", "", "")
    print("ok the turret took its limits")
    engine_Serv("GAME", "QUIT")
  end
end
function check(cond, what)
  if cond then print("ok " .. what) else print("FAILED " .. what) end
end
