-- A bar on the player's shield and a lamp that goes out after 300 ms, at
-- 1024 x 768.
dofile("Scripts/flightlib.lua")
dofile("Scripts/gaugeslib.lua")
gaugesFlight()
