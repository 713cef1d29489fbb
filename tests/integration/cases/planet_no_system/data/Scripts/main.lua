-- engine_AddEnvObj before any planet system ends the run with its report.
dofile("Scripts/testlib.lua")
dofile("Scripts/planetlib.lua")
spacemodel = { earth = { mesh = "planetmesh", base_geomobject = "body", atmosphere = {} } }
runBadPlanet(true)
