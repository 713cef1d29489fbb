-- A screen may name only interface node classes.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->list", "TBaseGameObjectList", {})
  print("FAILED the run went on")
end
