-- "new.cfg" as an earlier run of the player left it, written before the
-- start-up reads it: the profile "pilot" in use, "default" the start-up's.
dofile("Scripts/savedata.lua")
engine_SetVar("ini.curPlayerProfile", "pilot")
engine_SetVar("ini.playerProfile", "pilot")
engine_SetVar("ini.defPlayerProfile", "default")
engine_SaveToFile("ini", "new.cfg")
engine_SetVar("ini.curPlayerProfile", "")
