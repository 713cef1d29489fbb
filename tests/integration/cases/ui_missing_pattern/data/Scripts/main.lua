-- A missing pattern is reported, makes no node, and the run goes on.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->x(nopat)", "THotKeyNode", { Visible = 0 })
  print("went on")
  engine_Serv("DESKTOP", "PRINTTREE", "TICK")
  quit()
end
