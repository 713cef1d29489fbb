-- The fire commands through the service: in game mode SHOOTON starts the
-- player ship's shot and SHOOTOFF ends it; in shell mode SHOOTON does nothing.
dofile("Scripts/flightlib.lua")

local steps = {
  [20] = function()
    -- The demo's guns carry no bullet type: the panel takes them as guns.
    for _, slot in ipairs(demoPlayerGuns) do engine_SetVar("items.player_" .. slot .. ".bulletType", "2") end
    engine_SetVar("player.selfShipControl", "1")
    engine_SetVar("obj.playership1.events.onShipBeginShot", "print('begin shot')")
    engine_SetVar("obj.playership1.events.onShipEndShot", "print('end shot')")
    engine_Serv("DESKTOP", "MODE", "IMSHELL")
    print("shell")
    engine_Serv("GUNS", "SHOOTON")
    engine_Serv("DESKTOP", "MODE", "IMGAME")
    print("game")
    engine_Serv("guns", "shooton")
  end,
  [30] = function()
    engine_Serv("GUNS", "SHOOTOFF")
  end,
  [31] = function()
    print("ok done")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
