-- A spacemodel entry without an atmosphere list ends the run.
dofile("Scripts/testlib.lua")
dofile("Scripts/planetlib.lua")
spacemodel = { earth = { mesh = "planetmesh", base_geomobject = "body" } }
runBadPlanet(false)
