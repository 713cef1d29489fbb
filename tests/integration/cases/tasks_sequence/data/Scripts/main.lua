-- A ship in a loaded location runs a task sequence defined under "sequences":
-- an AI event whose Lua prints the tick, a wait, a step to a point, a
-- teleport to the location's helper and a second AI event, then the task
-- queued behind the sequence. The order, the gaps (in ticks) and the arrival
-- at the helper are checked.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

ai = { fighter = { engineType = "TGameObjectEmptyShipAIModel" } }
function setAi(path, name) print("setAi " .. path .. " " .. name) end

frames = 0
starts = {}
-- The queue's tasks as obj_Tick sees them start, and the AI events' own
-- prints from inside the tick.
function mark(what) starts[#starts + 1] = { what = what, tick = frames } print(what .. " at " .. frames) end
function said(what) said_ = said_ or {} said_[what] = frames print(what .. " at " .. frames) end

local function task(manager, name, class, fields)
  engine_AddVar(manager, name, class)
  for k, v in pairs(fields) do engine_SetVar(manager .. "." .. name .. "." .. k, v) end
  engine_Execute(manager .. "." .. name .. ".isLast")
end

local function hexOf(name) return engine_GetVar("obj." .. name .. ".hex") end
local started

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    makeFractions()
    local loc = engine_LoadLocation("data/Systems/alpha/location.cm")
    engine_AddVar("scene", "alpha", "TBaseGameObjectList")
    engine_AddVar("scene.alpha", "locations", "TBaseGameObjectList")
    engine_AddVar("scene.alpha.locations", "outpost", "TBaseGameObjectList")
    engine_AddVar("scene.alpha.locations.outpost", "hex", "TGameObjectStringParam")
    engine_SetVar("scene.alpha.locations.outpost.hex", tostring(loc))
    engine_AddVar("player", "subsystem", "TGameObjectStringParam")
    engine_SetVar("player.subsystem", "alpha")
    makeObject("pilot", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "gate" })
    dockHex = engine_GetUniversalHelperHex("dock", tostring(loc))
  elseif frames == 5 then
    engine_SetVar("obj.pilot.ai_model", "fighter")
    check(engine_GetVar("obj.pilot.ai.messRadius") ~= nil, "the model is the ai entry's class")
    engine_SetVar("obj.pilot.ai.help", "said('first event')")
    engine_SetVar("obj.pilot.ai.assist", "said('second event')")
    engine_AddVar("sequences", "route", "TGameObjTaskManager")
    local s = "sequences.route"
    task(s, "e1", "TTaskaiEvent", { eventId = "help", time = "2" })
    task(s, "w", "TTaskwait", { time = "0.5" })
    task(s, "p", "TTaskstepToPoint", { x = "0", y = "0", z = "0", time = "0.75" })
    task(s, "halt", "TTaskstop", {})
    task(s, "t", "TTaskteleportToHelper", { helperId = "dock", locationId = "outpost" })
    task(s, "e2", "TTaskaiEvent", { eventId = "assist" })
    local self = engine_GetHex("obj.pilot")
    engine_AddCashedVar("obj.pilot.tasks", "use", "TTaskuseSequence")
    engine_SetVar("obj.pilot.tasks.use.sequenceId", "route")
    engine_SetVar("obj.pilot.tasks.use.selfObj", self)
    engine_Execute("obj.pilot.tasks.use.isLast")
    engine_AddVar("obj.pilot.tasks", "last", "TTaskwait")
    engine_SetVar("obj.pilot.tasks.last.selfObj", self)
    engine_Execute("obj.pilot.tasks.last.isLast")
    engine_Execute("obj.pilot.tasks")
    started = frames
  elseif started then
    if teleportTick then
      local d = engine_PhDotRangeHex(hexOf("pilot"), dockHex)
      if not nearest or d < nearest then nearest = d end
    end
    local cur = engine_GetVar("obj.pilot.tasks.curTask")
    if cur ~= (lastCur or "") then
      local kind = string.sub(cur, 1, 4)
      if cur == "" then kind = "empty" end
      if kind == "seq_" or cur == "last" then
        -- the class of the running clone, through its keys
        local k = "?"
        if engine_IsVar("obj.pilot.tasks." .. cur .. ".eventId") == 1 then k = "event"
        elseif engine_IsVar("obj.pilot.tasks." .. cur .. ".helperId") == 1 then k = "teleport"
        elseif engine_IsVar("obj.pilot.tasks." .. cur .. ".x") == 1 then k = "step"
        elseif cur == "last" then k = "last"
        else k = "wait" end
        if k == "teleport" then teleportTick = frames end
        mark(k)
      end
      lastCur = cur
      if cur == "" then
        local order = {}
        for _, s in ipairs(starts) do order[#order + 1] = s.what end
        local text = table.concat(order, ",")
        print("order " .. text)
        local function tickOf(what, n)
          n = n or 1
          for _, s in ipairs(starts) do
            if s.what == what then n = n - 1 if n == 0 then return s.tick end end
          end
        end
        check(text == "event,wait,step,wait,teleport,event,last" and said_["first event"] and said_["second event"]
          and math.abs(said_["first event"] - tickOf("event")) <= 1 and math.abs(said_["second event"] - tickOf("event", 2)) <= 1,
          "order: first event, wait, step, teleport, second event, the task behind")
        local gEvent = tickOf("wait") - tickOf("event")
        local gWait = tickOf("step") - tickOf("wait")
        local gStep = tickOf("wait", 2) - tickOf("step")
        print("gaps " .. gEvent .. " " .. gWait .. " " .. gStep)
        check(math.abs(gEvent - 2.4) <= 1 and math.abs(gWait - 4) <= 1 and math.abs(gStep - 6) <= 1,
          "gaps of 0.3 s, 0.5 s and 0.75 s within a tick")
        print("nearest to the dock " .. tostring(nearest))
        check(nearest and nearest < 1, "arrived at the dock")
        check(engine_GetVar("obj.pilot.tasks.curTask") == "", "the queue ran empty")
        quit()
      end
    end
    if frames > 400 then print("FAILED timed out") quit() end
  end
end
