
-- Appended to the demo's main.lua: "~" from the feed opens the console
-- window with the console's lines from iConsole.top, and closes it again.
iConsole.AddLine("first line")
iConsole.AddLine("a # mark")
local function quit() engine_Serv("GAME", "QUIT") end
local demoTick = obj_Tick
local ms, seen = 0, {}
function obj_Tick(dt)
  demoTick(dt)
  ms = ms + dt
  seen[#seen + 1] = getfast_visible(get_hex("consoleWindow"))
  if ms == 300 then
    print("console text " .. getfast_text(get_hex("consoleText")))
  elseif ms >= 600 then
    print("console visible " .. table.concat(seen, ""))
    quit()
  end
end
