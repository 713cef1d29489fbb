-- Typing into an edit node from the feed: A, B, LEFT, BACKSPACE, X, ENTER.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->edit", "TMegaButton", { ONENTER = "entered = EditText" })
  engine_Desktop("edit::EDIT", "1")
end

local ms = 0
function obj_Tick(dt)
  ms = ms + dt
  if ms >= 300 then
    print("EditText " .. tostring(entered))
    quit()
  end
end
