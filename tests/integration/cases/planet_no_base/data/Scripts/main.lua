-- A spacemodel entry without a base object ends the run.
dofile("Scripts/testlib.lua")
dofile("Scripts/planetlib.lua")
spacemodel = { earth = { mesh = "planetmesh", atmosphere = {} } }
runBadPlanet(false)
