-- The player's rockets and mines. R fires a homing rocket at the selected
-- ship, else at the nearest hostile one, from the gun in slot "gun1"; N
-- drops a mine behind the ship from the launcher in slot "gun2". The mine
-- arms after a second and a half, waits at its post and chases the first
-- hostile ship within 150 units. The models are written by
-- tools/make_demo_data.py (models/missile.cm, the helpers of playergun.cm).

-- The interface's markers of laid mines: each mine announces itself with
-- its handle; kept in a list, with a line on the console.
iActiveHelpers = iActiveHelpers or {}
iActiveHelpers.mines = iActiveHelpers.mines or {}
function iActiveHelpers.i_AddMineAHHers(handle)
  local mines = iActiveHelpers.mines
  mines[#mines + 1] = handle
  print("mine " .. handle .. " laid")
end

-- Their flight: found through updateMeshToEngine (Scripts/game/ships.lua).
demoShipMeshes.demo_missile = { ph_Type = "small", ph_MaxVelocity = "90", ph_AccelerateTime = "0.5",
                                ph_MaxRotateVelocity = "720" }
demoShipMeshes.demo_mine = { ph_Type = "small", ph_MaxVelocity = "20", ph_AccelerateTime = "1",
                             ph_MaxRotateVelocity = "360" }
demoShipModels.demo_missile = "missile"
demoShipModels.demo_mine = "missile"
mesh.demo_missile = { adsubobjects = {} }
mesh.demo_mine = { adsubobjects = {} }

local function set(path, values)
  for k, v in pairs(values) do engine_SetVar(path .. "." .. k, v) end
end

-- A damage effect "hit" in the list given, with a splash.
local function hit(list, values)
  engine_AddVar(list, "hit", "TDamageEffect")
  set(list .. ".hit", values)
end

-- The ships' side: the player's ship deals its damage in full and its
-- launcher slot takes the mine layer; the red pair takes the hits in its
-- shields and lives on. Called again for the ships made when the fight
-- restarts (Scripts/game/restart.lua).
function DemoWeaponsShips()
  if engine_IsVar("obj.playership1") == 1 then
    set("obj.playership1.param", { ["damagefactor.max"] = "100", ["damagefactor.cur"] = "100" })
    if engine_IsVar("obj.playership1.slots.gun2") == 1 then
      engine_SetVar("obj.playership1.slots.gun2.itemType", "2")
    end
  end
  for _, name in ipairs({ "red1", "red2" }) do
    if engine_IsVar("obj." .. name) == 1 then
      set("obj." .. name .. ".param", { ["shield.max"] = "400", ["shield.cur"] = "400", ["armor.max"] = "100",
                                        ["armor.cur"] = "100", ["durability.max"] = "100",
                                        ["durability.cur"] = "100", ["defencefactor.cur"] = "100" })
    end
  end
end

-- The mine's values the launch description does not make itself.
local function mineValues(drop)
  for k, v in pairs({ bulletType = { "TGameObjectStringParam", "TGameObjectMine" },
                      activateTime = { "TGameObjectSubParam", "1.5" },
                      activateRadius = { "TGameObjectSubParam", "150" } }) do
    if engine_IsVar(drop .. "." .. k) == 0 then
      engine_AddVar(drop, k, v[1])
      engine_SetVar(drop .. "." .. k, v[2])
    end
  end
end

-- After a load (Scripts/game/saves.lua): the launcher made anew out of the
-- save has only the children its classes make, without the mine's values.
function DemoWeaponsFit()
  local drop = "items.player_gun2.effects.launcher.shots.m1"
  if engine_IsVar(drop) == 1 then mineValues(drop) end
end

-- Called once the player's ship and its items are made (Scripts/game/flight.lua),
-- before the items are mounted.
function DemoWeapons()
  if engine_IsVar("items.player_gun1") == 0 or engine_IsVar("items.player_gun2") == 0 then return end
  DemoWeaponsShips()
  local rockets = "items.player_gun1"
  set(rockets, { ["reloading.max"] = "1.5", ["reloading.cur"] = "1.5", ["charge.max"] = "1000",
                 ["charge.cur"] = "1000", ["charge.speed"] = "-1" })
  engine_AddVar(rockets .. ".effects", "gun", "TGameObjectGunEffect")
  local shot = rockets .. ".effects.gun.shots.r1"
  engine_AddVar(rockets .. ".effects.gun.shots", "r1", "TGameObjectShotEffect")
  set(shot, { mainFx = "demo_shot", endFx = "demo_impact", startFx = "demo_muzzle", lifetime = "8",
              bulletType = "TGameObjectRocket", helperId = "barrel", spacemodel = "demo_missile",
              shotMinDelay = "0", shotMaxDelay = "0" })
  hit(shot .. ".effects", { shieldDamage = "40", armorDamage = "20", damage = "10", splash = "40" })
  -- The launcher is used on its own key, not by the trigger.
  local mines = "items.player_gun2"
  set(mines, { class = "2", ["reloading.max"] = "2", ["reloading.cur"] = "2", ["charge.max"] = "20",
               ["charge.cur"] = "20", ["charge.speed"] = "-1" })
  engine_AddVar(mines .. ".effects", "launcher", "TGameObjectLauncherEffect")
  local drop = mines .. ".effects.launcher.shots.m1"
  engine_AddVar(mines .. ".effects.launcher.shots", "m1", "TGameObjectLaunchEffect")
  set(drop, { startFx = "demo_muzzle", endFx = "demo_impact", lifetime = "60", helperId = "drop",
              spacemodel = "demo_mine" })
  mineValues(drop)
  hit(drop .. ".effects", { shieldDamage = "60", armorDamage = "30", damage = "10", splash = "40" })
  addControl("desktop->rocketKey", "THotKeyNode",
             { HOTKEY = "R", ONKEYDOWN = "DemoRocketTrigger(true)", ONKEYUP = "DemoRocketTrigger(false)" })
  addControl("desktop->mineKey", "THotKeyNode", { HOTKEY = "N", ONKEYDOWN = "DemoDropMine()" })
end

-- The player's selected ship, else the nearest hostile one with a body.
function DemoRocketTarget()
  local selected = engine_GetVar("player.selected")
  if selected ~= "" and engine_IsVar("obj." .. selected) == 1 and engine_GetVar("obj." .. selected .. ".hex") ~= "0" then
    return selected
  end
  local from = engine_GetVar("obj.playership1.hex")
  local best, bestRange
  for _, name in ipairs({ "red1", "red2" }) do
    if engine_IsVar("obj." .. name) == 1 and engine_GetVar("obj." .. name .. ".hex") ~= "0" then
      local r = engine_PhRange(from, engine_GetVar("obj." .. name .. ".hex"))
      if not bestRange or r < bestRange then best, bestRange = name, r end
    end
  end
  return best
end

-- The trigger of the ship's rocket gun: pressed, the rockets lock on the
-- target; released, the gun stops.
function DemoRocketTrigger(down)
  if engine_GetVar("obj.playership1.hex") == "0" then return end
  local ship = engine_GetHex("obj.playership1")
  if not down then
    engine_Execute("obj.playership1.events.onShipEndShot", ship)
    return
  end
  local target = DemoRocketTarget()
  if not target then return end
  engine_SetVar("obj.playership1.rocketTarget", engine_GetHex("obj." .. target))
  engine_Execute("obj.playership1.events.onShipBeginShot", ship, engine_GetHex("obj." .. target))
end

-- One mine a press, once the launcher has reloaded.
function DemoDropMine()
  if engine_GetVar("obj.playership1.hex") == "0" then return end
  engine_Execute("items.player_gun2.events.onStartUse")
end
