
-- Appended to the demo's main.lua by the run: the points each red ship is
-- sent to, as the running clone's x:y, until both have been round once.
local demoTick = obj_Tick
local ticks = 0
local seen = { red1 = {}, red2 = {} }
local function look(ship)
  local cur = engine_GetVar("obj." .. ship .. ".tasks.curTask")
  if cur == "" or engine_IsVar("obj." .. ship .. ".tasks." .. cur .. ".x") ~= 1 then return end
  local task = "obj." .. ship .. ".tasks." .. cur
  local at = string.format("%.0f:%.0f", tonumber(engine_GetVar(task .. ".x")), tonumber(engine_GetVar(task .. ".y")))
  local s = seen[ship]
  if s[#s] ~= at then s[#s + 1] = at end
end
function obj_Tick(ms)
  demoTick(ms)
  -- The world comes with the campaign's second part, after the opening
  -- cut-scene.
  if not demo_world then return end
  ticks = ticks + 1
  look("red1")
  look("red2")
  if #seen.red1 >= 5 and #seen.red2 >= 5 then
    local a, b = table.concat(seen.red1, ","), table.concat(seen.red2, ",")
    print("red1 " .. a)
    print("red2 " .. b)
    check(a == "210:-12,60:138,-90:-12,60:-162,210:-12", "red1 flies the points in their order and starts again")
    check(b == "-90:-12,60:-162,210:-12,60:138,-90:-12", "red2 flies half a round behind")
    engine_Serv("GAME", "QUIT")
  elseif ticks > 200 then
    print("FAILED the patrol did not go round: " .. table.concat(seen.red1, ",") .. " / " .. table.concat(seen.red2, ","))
    engine_Serv("GAME", "QUIT")
  end
end
function check(cond, what)
  if cond then print("ok " .. what) else print("FAILED " .. what) end
end
