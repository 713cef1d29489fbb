-- A cursor name that no image of the cursor layer has ends the run.
dofile("Scripts/testlib.lua")
function beh_Init() engine_Serv("CURSOR", "CHANGE", "NoSuchCursor") end
function obj_Tick() print("FAILED the run went on") quit() end
