
-- Appended to the demo's main.lua by the run: watches blue2 smoke, go and
-- leave its wreck, which drifts and goes in its turn; then quits.
local demoTick = obj_Tick
local ms, said, wreck, wreckAt = 0, {}, nil, nil
local function once(key, text)
  if not said[key] then said[key] = true print(text) end
end
local realPhCommand = engine_PhCommand
function engine_PhCommand(a, b, ...)
  if b == "startFluctuation" and string.find(a, "^dFx_") and engine_GetVar("obj." .. a .. ".objId") == "blue2" then
    wreck, wreckAt = a, ms
    once("wreck", "wreck drifting")
  end
  return realPhCommand(a, b, unpack(arg))
end
function obj_Tick(dt)
  demoTick(dt)
  ms = ms + dt
  if engine_IsVar("obj.blue2.damageFx.smoke") == 1 and engine_GetVar("obj.blue2.damageFx.smoke.fxLink") ~= "0" then
    once("smoke", "blue2 smokes")
  end
  if engine_IsVar("obj.blue2") == 1 and engine_GetVar("obj.blue2.isDestroyed") == "1" then once("destroyed", "blue2 destroyed") end
  if said.destroyed and engine_IsVar("obj.blue2") == 0 then once("gone", "blue2 gone") end
  if wreck and ms - wreckAt == 4000 and engine_IsVar("obj." .. wreck) == 1 then once("alive", "wreck still there") end
  if wreck and engine_IsVar("obj." .. wreck) == 0 then once("wreckgone", "wreck gone after " .. (ms - wreckAt)) end
  if ms >= 120000 or said.wreckgone then
    print("watched " .. ms)
    engine_Serv("GAME", "QUIT")
  end
end
