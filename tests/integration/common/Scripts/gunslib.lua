-- Two ships in the planet system (objectslib): "shooter" (the player's
-- model, with the gun slot "gun1") at the gate and "target" at the station,
-- a gun item "gun" made from models/g1.cm with one gun effect and one shot
-- description "s1", and the effect templates of its bullet, muzzle and
-- impact. Needs models/ship.cm, models/playership.cm and models/g1.cm.
dofile("Scripts/objectslib.lua")

gunmodel = gunmodel or {}
gunmodel["g1"] = { type = "gun", mesh = "guns" }
mesh["guns"] = { path = "models" }

local burst = { type = "burst", numParticles = "6", vmax = "20", vmin = "5", MaxSize = "2", MinSize = "1",
                MaxLifeTime = "0.4", MinLifeTime = "0.2", particleID = "spark", color = "FFFFC080", friction = "0" }
local function copy(t, extra)
  local r = {}
  for k, v in pairs(t) do r[k] = v end
  for k, v in pairs(extra) do r[k] = v end
  return r
end
fx["spark"] = { id = "spark", type = "particle" }
fx["muzzle"] = copy(burst, { id = "muzzle" })
fx["impact"] = copy(burst, { id = "impact" })
fx["shot"] = { id = "shot", type = "bullet", velocity = "200", lifetime = "2", len = "4", color = "FFFFFF40",
               bursts = { { id = "impact", size = "1" } } }

function gunsStats(name, values)
  for p, v in pairs(values) do
    engine_SetVar("obj." .. name .. ".param." .. p .. ".max", tostring(v[2]))
    engine_SetVar("obj." .. name .. ".param." .. p .. ".cur", tostring(v[1]))
  end
end

-- The ships, the gun and its slot; shot fields beyond the standard ones
-- as given; the shooter at the helper shooterAt ("gate" unless given).
function gunsSetUp(shotFields, shooterAt)
  loadSystem()
  makeFractions()
  engine_ReloadFx()
  makeObject("shooter", { spacemodel = "playership", fraction = "red", SOClass = "2", max_name = shooterAt or "gate",
                          name = "shooter" })
  makeObject("target", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "station",
                         name = "target" })
  for _, name in ipairs({ "shooter", "target" }) do
    gunsStats(name, { shield = { 20, 20 }, armor = { 20, 20 }, durability = { 20, 20 }, temperature = { 0, 1000 },
                      defencefactor = { 100, 100 }, damagefactor = { 100, 100 }, power = { 100, 1000 },
                      capacity = { 0, 1000 } })
  end
  engine_AddVar("items", "gun", "TGameItem")
  for k, v in pairs({ mesh = "g1", class = "1", ["reloading.max"] = "1", ["reloading.cur"] = "1",
                      ["charge.max"] = "100", ["charge.cur"] = "100", ["charge.speed"] = "-1" }) do
    engine_SetVar("items.gun." .. k, v)
  end
  engine_AddVar("items.gun.effects", "gun", "TGameObjectGunEffect")
  gunsShot("s1", shotFields)
  engine_AddVar("obj.shooter.slots", "gun1", "TGameSlot")
  for k, v in pairs({ class = "gun", itemType = "1", helper = "gun1" }) do
    engine_SetVar("obj.shooter.slots.gun1." .. k, v)
  end
end

-- A shot description of the gun with one damage effect of 10 a layer.
function gunsShot(name, fields)
  local shot = "items.gun.effects.gun.shots." .. name
  engine_AddVar("items.gun.effects.gun.shots", name, "TGameObjectShotEffect")
  local all = { mainFx = "shot", endFx = "impact", startFx = "muzzle", bulletType = "TGameObjectBullet",
                lifetime = "2", shotMinDelay = "0", shotMaxDelay = "0.05" }
  for k, v in pairs(fields or {}) do all[k] = v end
  for k, v in pairs(all) do engine_SetVar(shot .. "." .. k, v) end
  engine_AddVar(shot .. ".effects", "hit", "TDamageEffect")
  for k, v in pairs({ damage = "10", shieldDamage = "10", armorDamage = "10", temperatureSelf = "1" }) do
    engine_SetVar(shot .. ".effects.hit." .. k, v)
  end
end

-- Mounts the gun once the shooter has its body.
function gunsMount()
  engine_SetVar("obj.shooter.slots.gun1.item", "gun")
end

function gunsFire()
  engine_Execute("obj.shooter.events.onShipBeginShot", engine_GetHex("obj.shooter"), engine_GetHex("obj.target"))
end

function gunsStop()
  engine_Execute("obj.shooter.events.onShipEndShot", engine_GetHex("obj.shooter"), engine_GetHex("obj.target"))
end

-- A launcher effect "launcher" on the gun item with one launch description
-- "d1" of the given fields.
function gunsLauncher(fields)
  engine_AddVar("items.gun.effects", "launcher", "TGameObjectLauncherEffect")
  engine_AddVar("items.gun.effects.launcher.shots", "d1", "TGameObjectLaunchEffect")
  for k, v in pairs(fields) do engine_SetVar("items.gun.effects.launcher.shots.d1." .. k, v) end
end

-- The mesh entry "name" of a rocket or mine on models/missile.cm, flying at
-- most maxVelocity.
function gunsMissileMesh(name, maxVelocity)
  mesh[name] = { adsubobjects = {} }
  engine_AddVar("mesh", name, "TGameMesh")
  for k, v in pairs({ path = "models", name = "missile", ["physic_params.ph_Type"] = "small",
                      ["physic_params.ph_MaxVelocity"] = maxVelocity, ["physic_params.ph_AccelerateTime"] = "1",
                      ["physic_params.ph_MaxRotateVelocity"] = "360" }) do
    engine_SetVar("mesh." .. name .. "." .. k, v)
  end
end

-- Wraps engine_PhCommand: each call printed as "phc a,b,..." and given to
-- seen (its arguments as texts), then passed on.
function gunsWatchPhCommand(seen)
  local real = engine_PhCommand
  engine_PhCommand = function(...)
    local parts = {}
    for i = 1, select("#", ...) do parts[#parts + 1] = tostring(select(i, ...)) end
    print("phc " .. table.concat(parts, ","))
    if seen then seen(parts) end
    return real(...)
  end
end

-- The shooter locks its rockets on the target and pulls the trigger.
function gunsFireRocket()
  engine_SetVar("obj.shooter.rocketTarget", engine_GetHex("obj.target"))
  print("fire")
  gunsFire()
end

-- The shield-flash runs: the target's mesh names the flash template
-- flashId, the camera stands at (0, 25, 0) looking along +X, the trigger is
-- held from tick 8 to tick 10 (100 ms ticks) and the run quits at quitAt.
function gunsFlashRun(flashId, quitAt)
  local shipMeshes = updateMeshToEngine
  function updateMeshToEngine(name)
    shipMeshes(name)
    if name == "fighter" then engine_SetVar("mesh.fighter.shield", flashId) end
  end
  local frames = 0
  function obj_Tick(ms)
    frames = frames + 1
    if frames == 1 then
      gunsSetUp()
      engine_CameraSetPos(0, 25, 0)
    elseif frames == 2 then
      gunsMount()
    elseif frames == 8 then
      gunsFire()
      print("fired")
    elseif frames == 10 then
      gunsStop()
    elseif frames == quitAt then
      print("ok done")
      quit()
    end
  end
end
