-- A ship method the flight unit does not know is a service fault that ends the run.
dofile("Scripts/flightlib.lua")

flightServOnce("PHYSICS", "SHIP", "ROLL")
