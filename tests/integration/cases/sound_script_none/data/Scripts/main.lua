-- The shared music run (Scripts/musiclib.lua) on this case's sound device.
dofile("Scripts/musiclib.lua")
