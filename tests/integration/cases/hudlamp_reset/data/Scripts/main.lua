-- INTERFACE RESETINDICATORS puts out every lamp: get_visible and the tree
-- dump written after it show them hidden.
dofile("Scripts/testlib.lua")
dofile("Scripts/gaugeslib.lua")

local ticks = 0
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks ~= 2 then return end
  gaugeLamp("itFire", 400, 600)
  engine_Desktop("update", "IndicatorArray", "ACTIVEINDICATOR", "itFire")
  engine_Desktop("IndicatorArray::TURNON")
  check(get_visible("itFire") == 1, "itFire lit")
  engine_Desktop("IndicatorArray::TURNONALL")
  check(get_visible("itRepair") == 1, "every lamp lit")
  engine_Serv("interface", "resetindicators")
  check(get_visible("itFire") == 0 and get_visible("itRepair") == 0, "reset puts them out")
  engine_Serv("DESKTOP", "PRINTTREE", "ALL")
  print("ok done")
  quit()
end
