-- The red wing leaves its patrol six seconds after the player takes the ship
-- (the first flying key), else once blue2 has gone down (and forty seconds
-- have passed), and fights: both ships take the fighting ship model,
-- guard the leader's place, go for the player's ship (one of them at a
-- time, the other then takes a wingman) and call each other for help,
-- which brings the second onto the player too. They close in shooting, turn
-- away once nearer than 120 and come back from beyond 400.
ai = ai or {}
ai["wing"] = ai["wing"] or { engineType = "TGameObjectShipAIModel" }

-- How long the pair patrols at the least (a run may shorten it), and once
-- the player flies: waiting for blue2 alone kept the fight far off for minutes.
demoFightAfterMs = 40000
demoFightAfterTakeOverMs = 6000
local fightMs, flownMs = 0, 0

local function task(manager, name, class, fields)
  engine_AddVar(manager, name, class)
  for k, v in pairs(fields or {}) do engine_SetVar(manager .. "." .. name .. "." .. k, v) end
  engine_Execute(manager .. "." .. name .. ".isLast")
end
-- A sequence under "sequences" of {class, fields} steps; kept when a
-- script defined it already.
local function sequence(name, steps)
  if engine_IsVar("sequences." .. name) == 1 then return end
  engine_AddVar("sequences", name, "TGameObjTaskManager")
  for i, s in ipairs(steps) do task("sequences." .. name, "t" .. i, s[1], s[2]) end
end
local function relink(what) return { "TTaskrelinkDefaultAiObject", { aiObjString = what } } end
local function event(what) return { "TTaskaiEvent", { eventId = what } } end

local function defineFightSequences()
  local idle = { { "TTaskwait", { time = "1" } }, event("onScan") }
  for _, name in ipairs({ "nothing", "patrolProcess", "onInToCurAnchor", "onShutdown" }) do sequence(name, idle) end
  sequence("goToCurAnchor", { relink("curAnchor"), { "TTaskoneStepToDefAiObj", { time = "1" } }, event("onScan") })
  sequence("newAttackManeur", { relink("curEnemy"), { "TTasksendMessage", { messageId = "help" } },
                                { "TTaskoneStepAttackToDefAiObj", { time = "1" } }, event("werifyAttackDistance") })
  -- A burst and each leg away end in a scan: a call for help is taken up
  -- there.
  sequence("continueAttackManeur", { relink("curEnemy"), { "TTaskstartShotToDefAiObj" },
                                     { "TTaskoneStepAttackToDefAiObj", { time = "1" } }, { "TTaskendShooting" },
                                     event("onScan") })
  sequence("leaveFromObj", { relink("curEnemy"), event("newRndPoint"), relink("curManeurPoint"),
                             { "TTaskoneStepToDefAiObj", { time = "1.5" } }, event("onScan") })
end

function DemoFightTick(ms)
  if demo_fight then return end
  fightMs = fightMs + ms
  if engine_GetVar("player.selfShipControl") == "1" then flownMs = flownMs + ms end
  if flownMs < demoFightAfterTakeOverMs then
    if fightMs < demoFightAfterMs then return end
    -- red2 wears blue2 down first (DemoWreck in Scripts/main.lua).
    if engine_IsVar("obj.blue2") == 1 then return end
  end
  if engine_IsVar("obj.red1") ~= 1 or engine_IsVar("obj.red2") ~= 1 then return end
  if engine_GetVar("obj.red1.hex") == "0" or engine_GetVar("obj.red2.hex") == "0" then return end
  demo_fight = true
  -- The wing's own trigger pulls end here: the AI shoots from now on.
  for shooter, target in pairs(demoGunners or {}) do
    if engine_IsVar("obj." .. target) == 1 then
      engine_Execute("obj." .. shooter .. ".events.onShipEndShot", engine_GetHex("obj." .. shooter),
        engine_GetHex("obj." .. target))
    end
  end
  demoGunners = {}
  -- Help reaches friends only: the wing trusts itself.
  engine_SetVar("fractions.red.attitudes.red", "100")
  defineFightSequences()
  local anchor = engine_GetHex("obj.red1")
  for _, ship in ipairs({ "red1", "red2" }) do
    local a = "obj." .. ship .. ".ai"
    engine_SetVar("obj." .. ship .. ".ai_model", "wing")
    engine_SetVar(a .. ".curAnchor", anchor)
    engine_SetVar(a .. ".maxAnchorRange", "1500")
    engine_SetVar(a .. ".maxAttackRange", "400")
    engine_SetVar(a .. ".minAttackRange", "120")
    engine_SetVar(a .. ".messRadius", "1500")
    engine_Execute(a .. ".onScan")
  end
  if DemoMarkAttacker then DemoMarkAttacker("red1") end
end
