-- The player's ship and two wingmen: the ship set through player.ship and
-- engine_UpdatePlayerShip, a target selected by handle, shooting at the
-- cursor, the automatic regime following the heat, the five orders to the
-- wingmen and the objectives, each call printed by the fixture's stand-ins.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

player = player or {}
function updatePlayerShip() print("updatePlayerShip " .. tostring(player.ship)) end
function updateSelectedShip() print("updateSelectedShip " .. tostring(player.selected)) end
followers = { commands = {} }
for _, order in ipairs({ "attackMyTarget", "attackMyAttacker", "rocketShot", "guardMe", "escape" }) do
  followers.commands[order] = function(wingman, target) print("order " .. order .. " " .. wingman .. " " .. target) end
end
function AddObjectiveReal(id, text) print("objective " .. id .. ": " .. text) end
function DoneObjectiveReal(id) print("done " .. id) end
function FailedObjectiveReal(id) print("failed " .. id) end
function ClearObjectivesReal() print("objectives cleared") end

local frames = 0
local function num(path) return tonumber(engine_GetVar(path)) end
local function autoRegime()
  engine_UpdateToScript("obj.pship.effects.pshipRegimeAuto", "probe")
  return probe.engineType
end

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    makeFractions()
    makeObject("pship", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "gate" })
    makeObject("w1", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "gate" })
    makeObject("w2", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "gate" })
    makeObject("enemy", { spacemodel = "fighter", fraction = "red", SOClass = "2", max_name = "station" })
  elseif frames == 2 then
    player.ship = "pship"
    engine_UpdatePlayerShip()
    check(engine_GetVar("player.ship") == "pship", "the player flies pship")
    check(num("obj.pship.param.temperature.max") == 100 and num("obj.pship.param.temperature.min") == -100,
          "the temperature limits come from t_limit")
    engine_UpdateSelectedShip(engine_GetHex("obj.enemy"))
    check(engine_GetVar("player.selected") == "enemy", "enemy selected")
    engine_SetVar("player.selfShipControl", "1")
    engine_SetVar("obj.pship.events.onShipBeginShot", "print('shooting at ' .. engine_GetId(tmp[2]))")
    engine_Execute("player.events.onStartShooting")
    engine_AddVar("obj.pship.effects", "pshipRegimeAuto", "TPlayerShipBaseRegime")
    engine_SetVar("obj.pship.param.temperature.speed", "0")
    engine_SetVar("obj.pship.param.temperature.cur", "50")
  elseif frames == 4 then
    print("heat 50: " .. autoRegime())
    engine_SetVar("obj.pship.param.temperature.cur", "-50")
  elseif frames == 6 then
    print("heat -50: " .. autoRegime())
    engine_SetVar("obj.pship.param.temperature.cur", "0")
  elseif frames == 8 then
    print("heat 0: " .. autoRegime())
    engine_Execute("player.followers", "addFollower", "w1")
    engine_Execute("player.followers", "addFollower", "w2")
    engine_Execute("player.followers", "addFollower", "w1")
    engine_SetVar("obj.enemy.ai.curEnemy", engine_GetHex("obj.pship"))
  elseif frames == 12 then
    for _, order in ipairs({ "attackMyTarget", "attackMyAttacker", "rocketShot", "guardMe", "escape" }) do
      engine_Execute("player.followers", "sendCommand", order)
    end
    engine_Execute("player.objectives", "add", "o1", "reach the \"gate\"")
    engine_Execute("player.objectives", "add", "o2", "guard the station")
    engine_Execute("player.objectives", "done", "o1")
    engine_Execute("player.objectives", "failed", "o2")
    engine_Execute("player.objectives", "add", "o3", "come home")
    engine_Execute("player.objectives", "clear")
    print("ok done")
    quit()
  elseif frames > 200 then
    print("FAILED stuck")
    quit()
  end
end
