-- A spacemodel entry without an atmosphere list, with a length helper that
-- counts only tables: its empty answer ends the run.
dofile("Scripts/testlib.lua")
dofile("Scripts/planetlib.lua")
function length(t)
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  return n
end
spacemodel = { earth = { mesh = "planetmesh", base_geomobject = "body" } }
runBadPlanet(false)
