-- A cursor layer without images cannot show a cursor.
dofile("Scripts/testlib.lua")
function beh_Init()
  engine_Desktop("delete", "CursorArrow")
  engine_Desktop("delete", "CursorCentre")
end
function obj_Tick() print("FAILED the run went on") quit() end
