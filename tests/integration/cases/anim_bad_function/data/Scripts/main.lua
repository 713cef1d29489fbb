-- A variator shape the engine does not know ends the run.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")
function beh_Init()
  addControl("desktop->box", "TMegaButton", { LEFT = 0, TOP = 0, WIDTH = 20, HEIGHT = 20 })
  addControl("desktop->slide", "TVarLeft", { CONTROL = "box" })
  engine_Desktop("update", "slide", "FUNCTION", "cubic")
end
function obj_Tick() print("FAILED the run went on") quit() end
