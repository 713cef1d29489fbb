-- A derelict freighter behind the gate (turn about at the start to see it):
-- shieldless and too strong to go, and large enough (its radius above 100)
-- that the shots striking it leave marks, glowing as they strike and
-- cooling to a dull red before they fade. The player's guns (SPACE), the
-- station's turret and the red pair's guns all mark it. The model and the
-- marks' sprite come from tools/make_demo_data.py, its place ("hulk") from
-- yorv-worldgen; without them there is neither. Loaded after ships.lua
-- and pilot.lua (the include walks names in order), whose tables and tick
-- it extends.
if demoHasFile("models/hulk.cm") and demoHasFile("textures/fx/scorch.dds") then
  demoShipMeshes["demohulk"] = { ph_Type = "small", ph_MaxVelocity = "0", ph_AccelerateTime = "2",
                                 ph_MaxRotateVelocity = "0" }
  demoShipModels["demohulk"] = "hulk"
  mesh["demohulk"] = { adsubobjects = {} }
  fx["demo_mark"] = { id = "demo_mark", type = "defect", texture = "fx/scorch", LifeTime = "20", SpawnTime = "0.5",
                      size = "14", color = "FFA01808", color2 = "FFFFB040" }
end

-- The bullets that mark it: a shot's mark is looked up as the shot comes
-- into play, so each is given it in the tick that makes it (a gun made
-- again gets it again).
local demoMarkedShots = { "items.pilot_gun1", "items.pilot_gun2", "items.station_turret", "items.gun_red1",
                          "items.gun_red2" }

local function hulkTick()
  if not fx["demo_mark"] then return end
  for _, item in ipairs(demoMarkedShots) do
    local shot = item .. ".effects.gun.shots.s1"
    if engine_IsVar(shot) == 1 and engine_GetVar(shot .. ".defectFx") == "" then
      engine_SetVar(shot .. ".defectFx", "demo_mark")
    end
  end
  if demo_world and not demo_hulk then
    demo_hulk = true
    -- A planet system of another make has no place for it.
    if engine_IsHelper("hulk") ~= 1 then return end
    -- A fraction of its own, neither side's friend nor enemy (50 each way):
    -- no one hunts it, and a hit reads the player's attitude to its fraction,
    -- which must be there.
    if engine_IsVar("fractions.derelict") == 0 then engine_AddVar("fractions", "derelict", "TFraction") end
    engine_AddVar("obj", "hulk1", "TGameObject")
    for k, v in pairs({ spacemodel = "demohulk", SOClass = "2", max_name = "hulk", name = "hulk", fraction = "derelict",
                        ["param.shield.max"] = "0", ["param.shield.cur"] = "0", ["param.armor.max"] = "1000000",
                        ["param.armor.cur"] = "1000000", ["param.durability.max"] = "1000000",
                        ["param.durability.cur"] = "1000000" }) do
      engine_SetVar("obj.hulk1." .. k, v)
    end
  end
end

-- After the pilot's tick, the last to make guns each tick.
local pilotTick = DemoPilotTick
function DemoPilotTick()
  if pilotTick then pilotTick() end
  hulkTick()
end
