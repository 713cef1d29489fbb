-- The gun panel of the demo's look (Scripts/pilot.lua) on print-screen
-- frames: the two guns of the flight scene at the two lowest places in the
-- on style, halfway through a 2 s reload, and with the second switched off.
-- check_panel.sh reads the frames.
dofile("Scripts/flightlib.lua")
dofile("Scripts/pilot.lua")

local steps = {
  [25] = function()
    for _, slot in ipairs(demoPlayerGuns) do engine_SetVar("items.player_" .. slot .. ".bulletType", "2") end
    engine_SetVar("player.selfShipControl", "1")
    engine_Serv("DESKTOP", "MODE", "IMGAME")
    -- The panel walks the slots now, not at the next tick: PRESET finds them.
    engine_Serv("GUNENGINE", "UPDATE")
    engine_Serv("GUNS", "PRESET", "0")
  end,
  -- Set in the frame before the print-screen: the reload has run 10 ms.
  [40] = function()
    for k, v in pairs({ max = "2", speed = "1", cur = "1" }) do
      engine_SetVar("items.player_gun1.reloading." .. k, v)
    end
  end,
  [45] = function()
    engine_SetVar("items.player_gun1.reloading.cur", "2")
    engine_Serv("GUNS", "SWITCH", "1")
  end,
  [60] = function()
    print("ok done")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
