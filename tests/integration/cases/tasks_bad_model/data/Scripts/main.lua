-- An "ai_model" that names no entry of the Lua table ai ends the run.
dofile("Scripts/testlib.lua")
ai = { dummy = { engineType = "TGameObjectEmptyShipAIModel" } }

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    engine_AddVar("obj", "ship", "TGameObject")
    print("made")
    engine_SetVar("obj.ship.ai_model", "nope")
    print("FAILED the run went on")
    quit()
  elseif frames > 3 then
    print("FAILED the run went on")
    quit()
  end
end
