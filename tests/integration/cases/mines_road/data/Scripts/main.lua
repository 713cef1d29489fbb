-- A mine dropped by the shooter's launcher arms after its delay, stops at
-- its post, chases the hostile ship that comes within its radius and goes
-- back to its post when the ship turns invisible.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

-- Slow enough that the target passes through the radius over several frames.
demoShipMeshes.fighter.ph_MaxVelocity = "20"

local calls = {}
gunsWatchPhCommand(function(parts) calls[#calls + 1] = parts end)

iActiveHelpers = { i_AddMineAHHers = function(h) announced = h print("mine announced " .. h) end }

function num(path) return tonumber(engine_GetVar(path)) end

frames = 0
local mine, armedAt, chasedAt, backAt
-- The frame's commands to the mine, "command,argument" each.
local function mineCalls()
  local out = {}
  for _, c in ipairs(calls) do
    if c[1] == mine then out[#out + 1] = c[2] .. (c[4] and "," .. c[4] or "") end
  end
  return out
end

function obj_Tick(ms)
  frames = frames + 1
  local seen = {}
  if mine then seen = mineCalls() end
  calls = {}
  if frames == 1 then
    gunsSetUp()
    -- The item is the launcher alone: the gun would take the reload first.
    engine_DelVar("items.gun.effects.gun")
    gunsMissileMesh("mine", "8")
    gunsLauncher({ startFx = "muzzle", endFx = "impact", lifetime = "1000", helperId = "barrel", spacemodel = "mine" })
    -- What the description's own children lack, the data adds.
    local d1 = "items.gun.effects.launcher.shots.d1"
    for k, v in pairs({ bulletType = { "TGameObjectStringParam", "TGameObjectMine" },
                        activateTime = { "TGameObjectSubParam", "1" },
                        activateRadius = { "TGameObjectSubParam", "10" } }) do
      engine_AddVar(d1, k, v[1])
      engine_SetVar(d1 .. "." .. k, v[2])
    end
    engine_AddVar("items.gun.effects.launcher.shots.d1.effects", "hit", "TDamageEffect")
    engine_SetVar("items.gun.effects.launcher.shots.d1.effects.hit.damage", "10")
  elseif frames == 2 then
    gunsMount()
  elseif frames == 4 then
    print("drop")
    engine_Execute("items.gun.events.onStartUse")
  elseif frames == 5 then
    check(announced ~= nil, "the mine announced itself")
    mine = "bullet_" .. tostring(announced)
    check(engine_IsVar("obj." .. mine) == 1, "the mine is under obj")
    check(num("obj." .. mine .. ".SOClass") == 14, "the mine's scene class is 14")
    check(num("items.gun.used") == 0, "the use ended with the launch")
  elseif mine and not armedAt then
    for _, c in ipairs(seen) do
      if c == "stop,0" then armedAt = frames end
    end
    if armedAt then
      -- 1 s of 125 ms frames after the drop.
      check(armedAt >= 12 and armedAt <= 14, "the mine armed after its delay")
      check(engine_IsVar("obj." .. mine .. ".sh") == 1, "the post is placed")
      check(num("obj." .. mine .. ".enemyFound") == 0, "nothing to chase at the post")
      -- The target comes over from the station.
      engine_PhCommand("target", "goToHelperHex", "", engine_GetVar("obj." .. mine .. ".sh.hex"))
    elseif frames > 40 then
      print("FAILED the mine never armed")
      quit()
    end
  elseif armedAt and not chasedAt then
    for _, c in ipairs(seen) do
      if c == "approachToObj,target" then chasedAt = frames end
    end
    if chasedAt then
      check(num("obj." .. mine .. ".enemyFound") == 1, "the mine chases")
      check(engine_GetVar("obj." .. mine .. ".curTarget") == tostring(engine_GetHex("obj.target")), "its target is the ship")
      check(num("obj.target.targetedMines") == 1, "the target counts the mine")
      check(engine_PhRange(engine_GetVar("obj." .. mine .. ".hex"), engine_GetVar("obj.target.hex")) <= 20,
            "the target is within the mine's reach")
      print("target vanishes")
      engine_SetVar("obj.target.invisible", "1")
      engine_PhCommand("target", "stop", "", 0)
    elseif frames > armedAt + 80 then
      print("FAILED the mine never chased")
      quit()
    end
  elseif chasedAt and not backAt then
    local s = table.concat(seen, ";")
    if s ~= "" then
      backAt = frames
      check(frames == chasedAt + 1, "the mine turned back the tick the target vanished")
      check(s == "stop,0;goToHelperHex," .. engine_GetVar("obj." .. mine .. ".sh.hex"), "it stopped and went to its post")
      check(num("obj." .. mine .. ".enemyFound") == 0, "it chases no more")
      check(engine_GetVar("obj." .. mine .. ".curTarget") == "0", "it has no target")
      check(num("obj.target.targetedMines") == 0, "the target no longer counts it")
    elseif frames > chasedAt + 4 then
      print("FAILED the mine never went back")
      quit()
    end
  elseif backAt and frames < backAt + 8 then
    if #seen > 0 then again = true end
  elseif backAt then
    check(not again and #seen == 0, "an invisible ship is left alone")
    check(engine_IsVar("obj." .. mine) == 1 and num("obj." .. mine .. ".isDestroyed") == 0, "the mine waits on")
    print("ok done")
    quit()
  end
end
