-- Clicks from the feed go to the deepest, last drawn node under the cursor;
-- the cursor's moves give over and out; a second press within 250 ms is a
-- double click, one 300 ms later is not.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

events = {}
function ev(what) events[#events + 1] = slf .. ":" .. what end
local function node(path, l, t, w, h)
  addControl(path, "TMegaButton", { LEFT = l, TOP = t, WIDTH = w, HEIGHT = h, ONMOUSEOVER = "ev('over')",
                                    ONMOUSEOUT = "ev('out')", ONMOUSECLICK = "ev('click')",
                                    ONMOUSEDBLCLICK = "ev('dbl')" })
end

function beh_Init()
  node("desktop->panel", 0, 0, 400, 400)
  node("panel->deep", 100, 100, 100, 100)
  node("desktop->under", 120, 120, 60, 60)  -- drawn later but not inside panel
  node("panel->beside", 300, 300, 50, 50)
end

local ms = 0
function obj_Tick(dt)
  ms = ms + dt
  if ms >= 1200 then
    print("events " .. table.concat(events, " "))
    quit()
  end
end
