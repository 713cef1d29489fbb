-- Asking for the part after the last one ends the run with its text.
dofile("Scripts/scenelib.lua")

function obj_Tick(ms)
  makeCampaign()
  engine_SetVar("player.curPartId", "p2")
  print("asking")
  engine_Execute("parts", "getNextPartId")
  print("FAILED the run went on")
  quit()
end
