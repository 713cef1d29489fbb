-- A lamp switched on by a name that is no lamp type ends the run with the
-- array's fault.
dofile("Scripts/testlib.lua")
dofile("Scripts/gaugeslib.lua")

local ticks = 0
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks ~= 2 then return end
  gaugeLamp("itImpact", 400, 600)
  engine_Desktop("update", "IndicatorArray", "ACTIVEINDICATOR", "itImpact")
  engine_Desktop("IndicatorArray::TURNON")
  print("ok a lamp type")
  engine_Desktop("update", "IndicatorArray", "ACTIVEINDICATOR", "itImpactt")
  engine_Desktop("IndicatorArray::TURNON")
  print("FAILED the run went on")
  quit()
end
