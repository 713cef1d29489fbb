-- An entry whose text a script sets while the player edits it: the keys the
-- feed types then stay inside the new text.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->Entry", "TMegaButton", { WIDTH = 200, HEIGHT = 20, TEXT = "abcdef" })
  engine_Desktop("Entry::EDIT", "1")
end

local function text() return getfast_text(get_hex("Entry")) end

local ms, step = 0, 0
function obj_Tick(dt)
  ms = ms + dt
  if step == 0 then
    step = 1
    check(text() == "abcdef|", "editing shows the caret: " .. text())
    engine_Desktop("Entry::TEXT", "")
    check(text() == "|", "an emptied entry keeps its caret: " .. text())
  elseif step == 1 and ms >= 500 then
    step = 2
    check(text() == "|", "A, BACKSPACE, LEFT, DELETE leave the empty entry: " .. text())
    engine_Desktop("Entry::TEXT", "hello world")
  elseif step == 2 and ms >= 800 then
    check(text() == "hello worl|d", "LEFT after a new text: " .. text())
    quit()
  end
end
