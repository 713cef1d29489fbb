-- Keys from the feed reach hot-key nodes only with exactly their modifiers;
-- the cheat-code hook sees every press, modifiers (no name) included.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

hits, presses = {}, {}
function iGame.ParseCheatCode(key) presses[#presses + 1] = "[" .. key .. "]" end
function hit(what) hits[#hits + 1] = slf .. ":" .. what end

function beh_Init()
  addControl("desktop->ctrlA", "THotKeyNode", { HOTKEY = "LCTRL+A", ONKEYDOWN = "hit('down')", ONKEYUP = "hit('up')" })
  addControl("desktop->plainA", "THotKeyNode", { HOTKEY = "A", ONKEYDOWN = "hit('down')" })
  addControl("desktop->shiftF5", "THotKeyNode", { HOTKEY = "LSHIFT+F5", ONKEYDOWN = "hit('down')" })
end

local ms = 0
function obj_Tick(dt)
  ms = ms + dt
  if ms >= 300 then
    print("hits " .. table.concat(hits, " "))
    print("presses " .. table.concat(presses, ""))
    quit()
  end
end
