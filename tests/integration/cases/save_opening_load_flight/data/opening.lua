
-- Appended to the demo's main.lua by the run: a save as soon as the
-- player's ship is there, before the flight fits its cockpit and
-- regenerator; a load once they are in; then the flight plays on and the
-- cockpit view goes on and off.
dofile("Scripts/demorun.lua")
local savedEarly, loadedAt = false, nil
DemoRunSteps(function(ticks)
  if not savedEarly then
    if engine_GetVar("player.ship") == "" then return end
    savedEarly = true
    DemoCheck(engine_IsVar("items.player_cabin") == 0, "the ship is there, its cockpit not yet")
    DemoSave()
    DemoCheck(demoSavesText == "Saved", "saved early")
  elseif not loadedAt then
    if demo_regimes ~= true or engine_GetVar("obj.playership1.slots.cockpit.item") ~= "player_cabin" then return end
    DemoLoad()
    DemoCheck(demoSavesText == "Loaded", "loaded in flight")
    loadedAt = ticks
  elseif ticks == loadedAt + 10 then
    DemoCockpitToggle()
    DemoCheck(engine_GetVar("items.player_cabin.used") == "1", "the cockpit view goes on")
  elseif ticks == loadedAt + 20 then
    DemoCockpitToggle()
    DemoCheck(engine_GetVar("items.player_cabin.used") == "0", "and off")
    DemoCheck(engine_GetVar("obj.playership1.slots.repair.item") == "player_regen", "the regenerator is in its slot")
    engine_Serv("GAME", "QUIT")
  end
end)
