-- A task that fires an AI event the model lacks ends the run naming it.
dofile("Scripts/testlib.lua")

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    engine_AddVar("fractions", "red", "TFraction")
    engine_AddVar("obj", "ship", "TGameObject")
    engine_SetVar("obj.ship.fraction", "red")
    engine_AddCashedVar("obj.ship.tasks", "ev", "TTaskaiEvent")
    engine_SetVar("obj.ship.tasks.ev.eventId", "noSuchEvent")
    engine_SetVar("obj.ship.tasks.ev.selfObj", engine_GetHex("obj.ship"))
    engine_Execute("obj.ship.tasks.ev.isLast")
    print("queued")
    engine_Execute("obj.ship.tasks")
    print("FAILED the run went on")
    quit()
  elseif frames > 3 then
    print("FAILED the run went on")
    quit()
  end
end
