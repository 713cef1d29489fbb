
-- Appended to the demo's main.lua by the run: a save in flight, an enemy
-- destroyed after it (its counter in the player's statistics, as the
-- engine makes it), then a load: the save knows nothing of that counter.
dofile("Scripts/demorun.lua")
local list = "player.statistics.destroyedEnemyes"
local savedAt = nil
DemoRunSteps(function(ticks)
  if not savedAt then
    if demo_regimes ~= true or engine_IsVar("items.player_cabin") == 0 then return end
    DemoSave()
    DemoCheck(demoSavesText == "Saved", "saved")
    engine_AddVar(list, "c_after", "TGameStastisticEnemyCounter")
    engine_SetVar(list .. ".c_after.name", "red1")
    engine_SetVar(list .. ".c_after.counter", "1")
    savedAt = ticks
  elseif ticks == savedAt + 2 then
    DemoLoad()
    DemoCheck(demoSavesText == "Loaded", "loaded")
    DemoCheck(engine_IsVar(list .. ".c_after") == 0, "the kill after the save is not counted")
  elseif ticks == savedAt + 10 then
    engine_Serv("GAME", "QUIT")
  end
end)
