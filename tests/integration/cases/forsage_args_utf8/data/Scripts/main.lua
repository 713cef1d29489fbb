dofile("Scripts/testlib.lua")
-- A wrong argument count ends the game with the engine's own text, which the
-- message box (stderr without a display) shows as UTF-8.
engine_offObjForsage()
print("still running")
