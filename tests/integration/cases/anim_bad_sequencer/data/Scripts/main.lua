-- A sequencer layer without its fourth element ends the run at CURSOR INIT.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")
function beh_Init()
  addControl("desktop->SequencerLayer", "TMegaButton", {})
  for _, i in ipairs({ 1, 2, 3, 5, 6, 7 }) do
    addControl("SequencerLayer->Sequencer_" .. i, "TMegaButton", {})
  end
  engine_Serv("CURSOR", "INIT")
end
function obj_Tick() print("FAILED the run went on") quit() end
