-- The cursor changes to a green image, then the feed moves the mouse: the
-- screenshot shows green at the cursor and nothing of the red pointer.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function iCursor.SetPos(x, y) iCursor.x, iCursor.y = x, y end

function beh_Init()
  engine_Desktop("update", "CursorArrow", "WIDTH", "16", "HEIGHT", "16", "COLOR", "FF0000")
  addControl("CursorLayer->CursorHand", "TMegaButton", { WIDTH = 16, HEIGHT = 16, COLOR = "00FF00" })
end

local ms, changed = 0, false
function obj_Tick(dt)
  ms = ms + dt
  -- After the desktop has bound the cursor layer (Upload shows image 0).
  if not changed then
    changed = true
    engine_Serv("CURSOR", "CHANGE", "CursorHand")
  end
  if ms >= 500 then
    print("cursor " .. iCursor.x .. "," .. iCursor.y)
    quit()
  end
end
