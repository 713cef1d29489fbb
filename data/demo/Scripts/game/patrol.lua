-- The red pair on patrol: both fly round four numbered points near the
-- system's "patrol" helper through Lua task sequences that queue themselves
-- again at their end, the wingman half a round behind the leader.

-- AI models by name: "ai_model" of a ship names an entry here.
ai = ai or {}
ai["dummy"] = ai["dummy"] or { engineType = "TGameObjectEmptyShipAIModel" }
ai["patrol"] = ai["patrol"] or { engineType = "TGameObjectEmptyShipAIModel" }
-- Where the scripts set a new model up further; nothing more here yet.
setAi = setAi or function(path, name) end

-- The points, numbered in the order they are flown.
demoPatrolPoints = {
  { 210, -12, 30 },
  { 60, 138, 0 },
  { -90, -12, -30 },
  { 60, -162, 0 },
}

local function addTask(manager, name, class, fields)
  engine_AddVar(manager, name, class)
  for k, v in pairs(fields) do engine_SetVar(manager .. "." .. name .. "." .. k, v) end
  engine_Execute(manager .. "." .. name .. ".isLast")
end

-- Queues the sequence on the ship and starts it unless a task runs.
function demoUseSequence(ship, sequence)
  local tasks = "obj." .. ship .. ".tasks"
  local name = "use_" .. sequence
  if engine_IsVar(tasks .. "." .. name) == 1 then return end
  engine_AddCashedVar(tasks, name, "TTaskuseSequence")
  engine_SetVar(tasks .. "." .. name .. ".sequenceId", sequence)
  engine_SetVar(tasks .. "." .. name .. ".selfObj", engine_GetHex("obj." .. ship))
  engine_Execute(tasks .. "." .. name .. ".isLast")
  engine_Execute(tasks)
end

-- A round from point first on, through every point once, ending in the AI
-- event "onPatrolEnding", whose Lua starts the next round.
local function defineRound(name, first)
  -- Defined once: the red pair made again after the player's loss flies the same rounds.
  if engine_IsVar("sequences." .. name) == 1 then return end
  engine_AddVar("sequences", name, "TGameObjTaskManager")
  local n = #demoPatrolPoints
  for k = 0, n - 1 do
    local i = (first - 1 + k) % n + 1
    local p = demoPatrolPoints[i]
    addTask("sequences." .. name, "point" .. i, "TTaskstepToPoint",
      { x = tostring(p[1]), y = tostring(p[2]), z = tostring(p[3]), time = "4" })
  end
  addTask("sequences." .. name, "ending", "TTaskaiEvent", { eventId = "onPatrolEnding" })
end

local function patrol(ship, round)
  engine_SetVar("obj." .. ship .. ".ai_model", "patrol")
  engine_SetVar("obj." .. ship .. ".ai.onPatrolEnding", "demoUseSequence(" .. string.format("%q", ship) .. ", " ..
    string.format("%q", round) .. ")")
  demoUseSequence(ship, round)
end

function DemoPatrolTick()
  if demo_patrol then return end
  if engine_IsVar("obj.red1") ~= 1 or engine_IsVar("obj.red2") ~= 1 then return end
  -- Orders need the bodies, which the ships get on their first tick.
  if engine_GetVar("obj.red1.hex") == "0" or engine_GetVar("obj.red2.hex") == "0" then return end
  demo_patrol = true
  defineRound("patrolRound", 1)
  defineRound("patrolRoundB", 3)
  patrol("red1", "patrolRound")
  patrol("red2", "patrolRoundB")
end
