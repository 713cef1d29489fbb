-- A pattern whose parent names no pattern ends the run when it is created.
dofile("Scripts/testlib.lua")

function beh_Init()
  engine_AddVar("spaceobj", "orphan", "TGameSpaceObjectPattern")
  engine_SetVar("spaceobj.orphan.parent", "nosuch")
  print("pattern added")
end

function obj_Tick(ms)
  print("FAILED the run went on")
  quit()
end
