
-- Appended to the demo's main.lua by the run: three rounds of a save in
-- flight, the trigger pulled with the lasers' launch held back half a
-- second, and a load while their bullets wait; the load frees the guns'
-- bodies under them.
dofile("Scripts/demorun.lua")
local round, firedAt = 0, nil
DemoRunSteps(function(ticks)
  if not firedAt then
    -- Once the flight has fitted the ship's items (again after a load).
    if demo_regimes ~= true or engine_GetVar("obj.playership1.slots.laser1.item") ~= "pilot_gun1" then return end
    round = round + 1
    if round == 4 then
      print("ok three rounds")
      engine_Serv("GAME", "QUIT")
      return
    end
    DemoSave()
    DemoCheck(demoSavesText == "Saved", "round " .. round .. ": saved")
    for i = 1, 2 do engine_SetVar("items.pilot_gun" .. i .. ".effects.gun.shots.s1.shotMinDelay", "0.5") end
    local ship = engine_GetHex("obj.playership1")
    engine_Execute("obj.playership1.events.onShipBeginShot", ship, ship)
    firedAt = ticks
  elseif ticks == firedAt + 2 then
    DemoLoad()
    DemoCheck(demoSavesText == "Loaded", "round " .. round .. ": loaded with bullets waiting")
  elseif ticks == firedAt + 20 then
    DemoCheck(true, "round " .. round .. ": played on past the bullets' launch")
    firedAt = nil
  end
end)
