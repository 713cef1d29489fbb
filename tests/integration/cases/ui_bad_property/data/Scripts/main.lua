-- A property no node class knows ends the run after the tree dump.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->win", "THotKeyNode", { Colour = "red" })
  print("FAILED the run went on")
end
