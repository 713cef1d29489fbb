-- A gun index beyond the five places shows its fault and the run goes on.
dofile("Scripts/flightlib.lua")

flightServOnce("GUNS", "SELECT", "7")
