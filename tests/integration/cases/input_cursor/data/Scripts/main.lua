-- The cursor follows the feed's mouse and reports every position to Lua,
-- held inside the 1024 x 768 interface screen.
dofile("Scripts/testlib.lua")
positions = {}
function iCursor.SetPos(x, y) positions[#positions + 1] = x .. "," .. y end
function beh_Init() end

local ms = 0
function obj_Tick(dt)
  ms = ms + dt
  if ms >= 200 then
    print("positions " .. table.concat(positions, " "))
    quit()
  end
end
