-- The player's wingmen, their orders and the mission objectives. Once the
-- player's ship flies (Scripts/game/flight.lua) it becomes the player's ship
-- through engine_UpdatePlayerShip, the blue pair (Scripts/game/ships.lua)
-- joins as wingmen, and the automatic regime follows the ship's heat.
-- Keys: 1 attack my target, 2 attack my attacker, 3 rocket shot, 4 guard
-- me, 5 escape (each with its cool-down), 0 the next objective. A label
-- shows the last order, the automatic regime and the open objectives.

local ship = "obj.playership1"
local orders = { "attackMyTarget", "attackMyAttacker", "rocketShot", "guardMe", "escape" }
local autoNames = { TPlayerShipBaseRegime = "normal", TPlayerShipStealthRegime = "stealth",
                    TPlayerShipBerserkRegime = "berserk" }
demoObjectives = {}
demoLastOrder = "none"

function DemoPlayerScreen()
  addControl("desktop->playerPanel", "TMegaButton",
             { LEFT = 24, TOP = 614, WIDTH = 380, HEIGHT = 40, COLOR = "A0102030", FRAMECOLOR = "80C0E0",
               TICKTIME = 250, ONTICK = "DemoPlayerTick()" })
  addControl("playerPanel->playerText", "TLabelNode",
             { LEFT = 8, TOP = 4, WIDTH = 364, HEIGHT = 32, TEXTWIDTH = 364, TEXTHEIGHT = 32,
               TEXTCOLOR = "FFE0A0", FONTSIZE = 12, TEXTWRAP = 1 })
  for i, order in ipairs(orders) do
    addControl("desktop->orderKey" .. i, "THotKeyNode", { HOTKEY = tostring(i), ONKEYDOWN = "DemoOrder('" .. order .. "')" })
  end
  addControl("desktop->objectiveKey", "THotKeyNode", { HOTKEY = "0", ONKEYDOWN = "DemoNextObjective()" })
end

-- What the engine announces; the label shows them.
function AddObjectiveReal(id, text) demoObjectives[id] = text end
function DoneObjectiveReal(id) demoObjectives[id] = nil end
function FailedObjectiveReal(id) demoObjectives[id] = nil end
function ClearObjectivesReal() demoObjectives = {} end
function updatePlayerShip() end
-- A new target: the target panel's read-outs (Scripts/game/cockpit.lua).
function updateSelectedShip()
  if DemoTargetReadouts then DemoTargetReadouts() end
end

-- The orders as the wingmen carry them out.
local function follow(wingman, target, distance)
  engine_PhCommand(wingman, "followToObj", "", target, tostring(distance), "", "1")
end
followers = followers or {}
followers.commands = {
  attackMyTarget = function(wingman, target) follow(wingman, target, 30) demoLastOrder = wingman .. " attacks " .. target end,
  attackMyAttacker = function(wingman, target) follow(wingman, target, 30) demoLastOrder = wingman .. " attacks " .. target end,
  rocketShot = function(wingman, target) demoLastOrder = wingman .. " fires at " .. target end,
  guardMe = function(wingman, target) follow(wingman, target, 80) demoLastOrder = wingman .. " guards you" end,
  escape = function(wingman, target) follow(wingman, target, 400) demoLastOrder = wingman .. " falls back" end,
}

function DemoOrder(order)
  if demo_player ~= true then return end
  -- Without a selected target the nearest enemy is picked, so the
  -- attack orders have one.
  if engine_GetVar("player.selected") == "" and engine_IsVar("obj.red1") == 1 then
    engine_UpdateSelectedShip(engine_GetHex("obj.red1"))
  end
  demoLastOrder = order .. " (cooling down)"
  engine_Execute("player.followers", "sendCommand", order)
end

local demoObjectiveSteps = {
  { "add", "gate", "Fly to the gate" }, { "add", "escort", "Keep your wingmen alive" }, { "done", "gate" },
  { "failed", "escort" }, { "clear" },
}
local demoObjectiveStep = 0
function DemoNextObjective()
  if demo_player ~= true then return end
  demoObjectiveStep = demoObjectiveStep % #demoObjectiveSteps + 1
  local s = demoObjectiveSteps[demoObjectiveStep]
  engine_Execute("player.objectives", s[1], s[2], s[3])
end

function DemoPlayerTick()
  if demo_flight_view ~= true then return end
  if not demo_player then
    demo_player = true
    player = player or {}
    player.ship = "playership1"
    engine_UpdatePlayerShip()
    -- The update puts the camera on the ship; the chase view comes back.
    if chaseView then chaseView() end
    if engine_IsVar(ship .. ".effects.pshipRegimeAuto") == 0 then
      engine_AddVar(ship .. ".effects", "pshipRegimeAuto", "TPlayerShipBaseRegime")
    end
    -- The wing and the first objective once: a ship made again after a
    -- loss (Scripts/game/restart.lua) comes back to them.
    if not demo_wing_joined then
      demo_wing_joined = true
      for _, name in ipairs({ "blue1", "blue2" }) do
        if engine_IsVar("obj." .. name) == 1 then engine_Execute("player.followers", "addFollower", name) end
      end
      engine_Execute("player.objectives", "add", "gate", "Fly to the gate")
    end
    return
  end
  local auto = "normal"
  if engine_IsVar(ship .. ".effects.pshipRegimeAuto") == 1 then
    engine_UpdateToScript(ship .. ".effects.pshipRegimeAuto", "demoAutoProbe")
    auto = autoNames[demoAutoProbe.engineType] or demoAutoProbe.engineType
  end
  local open = {}
  for _, text in pairs(demoObjectives) do open[#open + 1] = text end
  table.sort(open)
  setfast_text(get_hex("playerText"), string.format("Heat regime %s   Last order: %s   Objectives: %s   1-5 orders  0 objectives",
    auto, demoLastOrder, #open > 0 and table.concat(open, "; ") or "none"))
end
