-- A small fight in a loaded location: two guards of the ship model keep an
-- anchor whose sequences are defined here from the task classes; a blue
-- intruder flies into their range; a core support ship looks after the
-- guards. The AI events, the trigger pulls and the damage are logged; the
-- run checks that the guards pick the intruder and call each other, attack,
-- turn away inside "minAttackRange", come back, and that the support ship
-- heals the hurt guard.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

-- Slow ships: the fight stays inside the guard radius.
demoShipMeshes["guard"] = { ph_Type = "small", ph_MaxVelocity = "40", ph_AccelerateTime = "1", ph_MaxRotateVelocity = "120" }
mesh["guard"] = { adsubobjects = {} }
-- The intruder is slower: the guards catch it.
demoShipMeshes["hauler"] = { ph_Type = "small", ph_MaxVelocity = "15", ph_AccelerateTime = "1", ph_MaxRotateVelocity = "60" }
mesh["hauler"] = { adsubobjects = {} }

ai = { dummy = { engineType = "TGameObjectEmptyShipAIModel" },
       guard = { engineType = "TGameObjectShipAIModel" },
       medic = { engineType = "TGameObjectCoreAIModel" } }

frames = 0
seen = {}
local function note(what)
  if not seen[what] then
    seen[what] = frames
    print(what .. " at " .. frames)
  end
end
function aiLog(ship, event)
  -- Back after turning away: the latch lets go only beyond "maxAttackRange".
  if event == "onLargeAttackDistance" and seen[ship .. " onSmallAttackDistance"] then note(ship .. " comes back") end
  note(ship .. " " .. event)
end

local function hexOf(name) return engine_GetVar("obj." .. name .. ".hex") end
local function range(a, b) return engine_PhRange(hexOf(a), hexOf(b)) end
local function cur(name, p) return tonumber(engine_GetVar("obj." .. name .. ".param." .. p .. ".cur")) end

local function task(manager, name, class, fields)
  engine_AddVar(manager, name, class)
  for k, v in pairs(fields) do engine_SetVar(manager .. "." .. name .. "." .. k, v) end
  engine_Execute(manager .. "." .. name .. ".isLast")
end
-- A sequence of {class, fields} steps.
local function sequence(name, steps)
  engine_AddVar("sequences", name, "TGameObjTaskManager")
  for i, s in ipairs(steps) do task("sequences." .. name, "t" .. i, s[1], s[2] or {}) end
end
local function relink(what) return { "TTaskrelinkDefaultAiObject", { aiObjString = what } } end
local function event(what) return { "TTaskaiEvent", { eventId = what } } end
local function wait(t) return { "TTaskwait", { time = t } } end

local function defineSequences()
  local idle = { wait("1"), event("onScan") }
  for _, name in ipairs({ "nothing", "patrolProcess", "onInToCurAnchor", "onShutdown", "supportSuicide",
                          "newSupportMove", "supportRunFromRocket" }) do
    sequence(name, idle)
  end
  sequence("goToCurAnchor", { relink("curAnchor"), { "TTaskoneStepToDefAiObj", { time = "1" } }, event("onScan") })
  sequence("newAttackManeur", { relink("curEnemy"), { "TTasksendMessage", { messageId = "help" } },
                                { "TTaskoneStepAttackToDefAiObj", { time = "0.5" } }, event("werifyAttackDistance") })
  sequence("continueAttackManeur", { relink("curEnemy"), { "TTaskstartShotToDefAiObj" },
                                     { "TTaskoneStepAttackToDefAiObj", { time = "0.5" } }, { "TTaskendShooting" },
                                     event("werifyAttackDistance") })
  sequence("leaveFromObj", { relink("curEnemy"), event("newRndPoint"), relink("curManeurPoint"),
                             { "TTaskoneStepToDefAiObj", { time = "0.5" } }, event("werifyAttackDistance") })
  sequence("newCoreSupportMove", { relink("curAlly"), { "TTaskoneStepFollowToDefAiObj", { time = "1" } },
                                   event("healingSession"), wait("1"), event("onScan") })
end

-- The model's set-up: its anchor, its ranges and its event logs.
function setAi(path, name)
  local ship = string.sub(path, 5)
  local a = path .. ".ai"
  engine_SetVar(a .. ".curAnchor", engine_GetHex("obj.post"))
  engine_SetVar(a .. ".maxAnchorRange", "400")
  engine_SetVar(a .. ".maxAttackRange", "160")
  engine_SetVar(a .. ".minAttackRange", "40")
  engine_SetVar(a .. ".messRadius", "400")
  for _, e in ipairs({ "onSmallAttackDistance", "onNormalAttackDistance", "onLargeAttackDistance", "help",
                       "healingSession" }) do
    if engine_IsVar(a .. "." .. e) == 1 then
      engine_SetVar(a .. "." .. e, "aiLog(" .. string.format("%q", ship) .. ", " .. string.format("%q", e) .. ")")
    end
  end
end

local function stats(name, durability)
  for p, v in pairs({ durability = { durability, 1000 }, defencefactor = { 100, 100 }, damagefactor = { 100, 100 },
                      shield = { 0, 0 }, armor = { 0, 0 } }) do
    engine_SetVar("obj." .. name .. ".param." .. p .. ".max", tostring(v[2]))
    engine_SetVar("obj." .. name .. ".param." .. p .. ".cur", tostring(v[1]))
  end
  engine_SetVar("obj." .. name .. ".events.onShipBeginShot", "aiLog(" .. string.format("%q", name) .. ", 'shoots')")
  engine_SetVar("obj." .. name .. ".events.onDamaged", "aiLog(" .. string.format("%q", name) .. ", 'damaged')")
end

local phase = "start"
local g1Start, intruder, stopped

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    makeFractions()
    engine_SetVar("fractions.red.attitudes.red", "100")
    local loc = engine_LoadLocation("data/Systems/alpha/location.cm")
    check(loc ~= nil, "the location is loaded")
    makeObject("post", { spacemodel = "crate", fraction = "red", SOClass = "0", max_name = "station" })
    makeObject("g1", { spacemodel = "guard", fraction = "red", SOClass = "2", max_name = "patrol" })
    makeObject("intruder", { spacemodel = "hauler", fraction = "blue", SOClass = "2", max_name = "gate" })
  elseif frames == 3 then
    stats("g1", 500)
    stats("intruder", 1000)
    intruder = engine_GetHex("obj.intruder")
    engine_PhCommand("intruder", "goToPoint", "", "-600", "0", "0")
  elseif phase == "start" and frames > 3 and range("intruder", "post") > 200 then
    phase = "g2"
    makeObject("g2", { spacemodel = "guard", fraction = "red", SOClass = "2", max_name = "gate" })
  elseif phase == "g2" and hexOf("g2") ~= "0" then
    phase = "medic"
    stats("g2", 1000)
    engine_PhCommand("g2", "goToPoint", "", "40", "60", "0")
  elseif phase == "medic" and range("g2", "intruder") > 30 and engine_PhDotRange("gate", "g2") > 20 then
    phase = "ai"
    makeObject("medic", { spacemodel = "guard", fraction = "red", SOClass = "2", max_name = "gate" })
  elseif phase == "ai" and hexOf("medic") ~= "0" then
    phase = "guarding"
    stats("medic", 1000)
    engine_PhCommand("medic", "goToPoint", "", "60", "40", "0")
    defineSequences()
    for _, s in ipairs({ { "g1", "guard" }, { "g2", "guard" }, { "medic", "medic" } }) do
      engine_SetVar("obj." .. s[1] .. ".ai_model", s[2])
      engine_Execute("obj." .. s[1] .. ".ai.onScan")
    end
    g1Start = cur("g1", "durability")
  elseif phase == "guarding" then
    if not stopped and range("intruder", "post") < 120 then
      stopped = true
      engine_PhCommand("intruder", "stop")
    end
    if range("intruder", "post") > 500 then
      for _, g in ipairs({ "g1", "g2" }) do
        if not seen[g .. " picks the intruder"] and engine_GetVar("obj." .. g .. ".ai.curEnemy") == intruder then
          print("FAILED " .. g .. " picked the intruder outside the guard radius")
        end
      end
      if frames % 40 == 0 then engine_PhCommand("intruder", "goToPoint", "", "40", "90", "0") end
    end
    for _, g in ipairs({ "g1", "g2" }) do
      if engine_GetVar("obj." .. g .. ".ai.curEnemy") == intruder then note(g .. " picks the intruder") end
    end
    if cur("g1", "durability") > g1Start then note("g1 healed") end
    if debugRanges and frames % 40 == 0 then
      print(frames .. " g1 " .. range("g1", "intruder") .. " g2 " .. range("g2", "intruder") .. " post " .. range("intruder", "post") .. " " .. engine_GetVar("obj.g2.tasks.curTask"))
    end
    local ok = true
    for _, g in ipairs({ "g1", "g2" }) do
      ok = ok and seen[g .. " picks the intruder"] and seen[g .. " onSmallAttackDistance"]
      ok = ok and seen[g .. " comes back"]
    end
    if ok and seen["g1 healed"] and seen["medic healingSession"] then
      check(true, "both guards pick the intruder")
      check(seen["g1 help"] or seen["g2 help"], "a guard calls the other for help")
      check(seen["g1 shoots"] or seen["g2 shoots"], "the guards attack")
      check(true, "both turn away inside minAttackRange and come back")
      check(seen["g1 healed"] >= seen["medic healingSession"], "the support ship heals the hurt guard")
      quit()
    elseif frames > 3000 then
      local keys = {}
      for k in pairs(seen) do keys[#keys + 1] = k end
      table.sort(keys)
      print("FAILED timed out; seen: " .. table.concat(keys, ", "))
      quit()
    end
  end
end
