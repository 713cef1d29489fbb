-- An "ai" entry naming a class the registry does not know ends the run with
-- the registry's report.
dofile("Scripts/testlib.lua")
ai = { dummy = { engineType = "TGameObjectEmptyShipAIModel" },
       ghost = { engineType = "TGameObjectGhostAIModel" } }
function setAi(path, name) end

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    engine_AddVar("obj", "ship", "TGameObject")
    print("made")
    engine_SetVar("obj.ship.ai_model", "ghost")
    print("FAILED the run went on")
    quit()
  elseif frames > 3 then
    print("FAILED the run went on")
    quit()
  end
end
