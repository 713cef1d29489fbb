-- A bad value ends the run with the setter's fault and a tree dump.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->bad", "TMegaButton", { ALPHA = 150 })
  print("FAILED the bad value was taken")
end
