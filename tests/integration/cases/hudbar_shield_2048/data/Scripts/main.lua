-- A bar on the player's shield and a lamp that goes out after 300 ms, at
-- 2048 x 1536: everything twice the size.
dofile("Scripts/flightlib.lua")
dofile("Scripts/gaugeslib.lua")
gaugesFlight()
