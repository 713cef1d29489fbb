-- A station at the red pair's "patrol" helper with a turret on top (an item
-- whose body is a turret, mounted in the station's slot "turret1"), and a
-- wing hung on the player's ship that brings its own two jets: they burn
-- beside the ship's and follow its thrust. The models come from
-- tools/make_demo_data.py; without them there is neither.
demoShipMeshes = demoShipMeshes or {}
demoShipModels = demoShipModels or {}
demoShipNozzles = demoShipNozzles or {}
demoShipMeshes["demostation"] = { ph_Type = "small", ph_MaxVelocity = "0", ph_AccelerateTime = "2",
                                  ph_MaxRotateVelocity = "0" }
demoShipModels["demostation"] = "station"
demoShipMeshes["demowing"] = {}
demoShipModels["demowing"] = "demowing"
demoShipNozzles["demowing"] = {
  { helper_name = "wjet1", fx_name = "jet_stream", color = "FF80C0FF", size = "4", percents = "15",
    frequency = "6", texture = "fx/jet_spark" },
  { helper_name = "wjet2", fx_name = "jet_stream", color = "FF80C0FF", size = "4", percents = "15",
    frequency = "6", texture = "fx/jet_spark" },
}
mesh = mesh or {}
mesh["demostation"] = { adsubobjects = {} }
mesh["demowing"] = { adsubobjects = {} }
mesh["demoturrets"] = { path = "models" }
gunmodel = gunmodel or {}
gunmodel["demoturret"] = { type = "turret", mesh = "demoturrets",
                           physic_params = { TurretRotV = 40, BurrelRotV = 30, UpBurrelAngle = 80 } }
gunmodel["demowing"] = { type = "wing", mesh = "demowing" }

-- An item of the gun model in a new slot of the object, at the object
-- model's geometry object helper, item and slot of the item class given.
-- The item is made once: a ship made again after a loss takes the one there
-- is.
local function mount(object, slot, class, item, model, itemClass)
  if engine_IsVar("items." .. item) == 0 then
    engine_AddVar("items", item, "TGameItem")
    engine_SetVar("items." .. item .. ".mesh", model)
    engine_SetVar("items." .. item .. ".class", itemClass)
  end
  local path = "obj." .. object .. ".slots." .. slot
  if engine_IsVar(path) == 0 then engine_AddVar("obj." .. object .. ".slots", slot, "TGameSlot") end
  engine_SetVar(path .. ".class", class)
  engine_SetVar(path .. ".itemType", itemClass)
  engine_SetVar(path .. ".helper", slot == "wing" and "base" or slot)
  engine_SetVar(path .. ".item", item)
end

-- The station's turret picks the nearest hostile in its sector (the player
-- or the blue ships), turns onto it and fires once a second.
local function armTurret(item)
  local path = "items." .. item
  for k, v in pairs({ range = "6000", ["reloading.max"] = "1", ["reloading.cur"] = "1",
                      ["charge.max"] = "1000000", ["charge.cur"] = "1000000"}) do
    engine_SetVar(path .. "." .. k, v)
  end
  engine_AddVar(path .. ".effects", "gun", "TGameObjectTurretEffect")
  local shot = path .. ".effects.gun.shots.s1"
  engine_AddVar(path .. ".effects.gun.shots", "s1", "TGameObjectShotEffect")
  for k, v in pairs({ mainFx = "demo_shot", endFx = "demo_impact", startFx = "demo_muzzle", lifetime = "4",
                      bulletType = "TGameObjectBullet" }) do
    engine_SetVar(shot .. "." .. k, v)
  end
  engine_AddVar(shot .. ".effects", "hit", "TDamageEffect")
  engine_SetVar(shot .. ".effects.hit.shieldDamage", "1")
  engine_SetVar("ini.turretsEnabled", "1")
end

-- Every tick: the station once the planet system is there, its turret and
-- the player's wing once each carrier has its body.
function DemoTurretTick()
  if not demo_world or demo_turret_done or not demoHasFile("models/station.cm") then return end
  if not demo_station then
    demo_station = true
    engine_AddVar("obj", "station1", "TGameObject")
    for k, v in pairs({ spacemodel = "demostation", fraction = "red", SOClass = "2", max_name = "patrol",
                        name = "station" }) do
      engine_SetVar("obj.station1." .. k, v)
    end
    return
  end
  if not demo_station_turret and engine_GetVar("obj.station1.hex") ~= "0" then
    demo_station_turret = true
    mount("station1", "turret1", "turret", "station_turret", "demoturret", "1")
    armTurret("station_turret")
  end
  if not demo_player_wing and engine_IsVar("obj.playership1") == 1 and engine_GetVar("obj.playership1.hex") ~= "0" then
    demo_player_wing = true
    -- Of class 0: the gun panel takes a class 1 item for a weapon and stops
    -- the game over one with no bullet type.
    mount("playership1", "wing", "wing", "player_wing", "demowing", "0")
  end
  demo_turret_done = demo_station_turret and demo_player_wing
end

-- The player's wing in its slot again after a load (Scripts/game/saves.lua),
-- which makes the items anew outside the slots, and made anew when the save
-- came before it.
function DemoWingFit()
  if demo_player_wing and engine_IsVar("obj.playership1") == 1 then
    mount("playership1", "wing", "wing", "player_wing", "demowing", "0")
  end
end
