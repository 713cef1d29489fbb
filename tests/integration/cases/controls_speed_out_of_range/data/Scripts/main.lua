-- A throttle beyond 100 per cent is refused with its range and ends the run.
dofile("Scripts/flightlib.lua")

flightServOnce("SHIP", "SPEED", "SET", "150")
