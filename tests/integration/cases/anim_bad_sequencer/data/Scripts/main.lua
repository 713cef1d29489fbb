-- The HUD's sequencer layer without its fourth element ends the run at
-- CURSOR INIT.
dofile("Scripts/testlib.lua")
function beh_Init()
  engine_Desktop("delete", "Sequencer_4")
  engine_Serv("CURSOR", "INIT")
end
function obj_Tick() print("FAILED the run went on") quit() end
