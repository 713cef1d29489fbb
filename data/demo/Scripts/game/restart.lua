-- The fight starts over when the player's ship is lost: the ship bursts, a
-- line in the middle of the screen says what comes, and three seconds
-- later the player's ship is made again at the gate and the red pair at
-- its patrol helper, both under their old names, and the red pair comes
-- for the player once more. What the other scripts hang on a ship (guns,
-- regimes, the wing, markers, lists, radar and map marks, gauges) follows
-- the new ship by its new handle or by the flags cleared here; the items
-- under "items" stay and go into the new ship's slots.

local restartAfterMs = 3000
local lostMs = nil
demo_player_losses = 0

-- The line, and the player's ship's burst (the template of Scripts/main.lua),
-- once the world stands.
local function prepare()
  if demo_restart_ready then return end
  demo_restart_ready = true
  addControl("desktop->DemoLostText", "TLabelNode",
             { LEFT = 262, TOP = 200, WIDTH = 500, HEIGHT = 30, TEXTWIDTH = 500, TEXTHEIGHT = 30, FONTSIZE = 20,
               TEXTCOLOR = "FFFF6040", TEXTALIGN = "CENTER", TEXT = "SHIP LOST - THE FIGHT STARTS AGAIN",
               VISIBLE = 0 })
  if engine_IsVar("mesh.playership") == 1 and engine_IsVar("mesh.playership.destroyFx.boom") == 0 then
    engine_AddVar("mesh.playership.destroyFx", "boom", "TDestroyFxLink")
    engine_SetVar("mesh.playership.destroyFx.boom.fx", "demo_boom")
    engine_SetVar("mesh.playership.destroyFx.boom.time", "0.5")
  end
end

-- The ship's "onDestroyed" code (Scripts/game/flight.lua) calls this inside
-- the damage that destroyed it: the ships are made again from the tick, not
-- from inside that event.
function DemoPlayerLost()
  if lostMs then return end
  lostMs = 0
  demo_player_losses = demo_player_losses + 1
  print("player's ship lost")
end

function DemoRestartFight()
  -- No target across the restart: the status engine ends the game over a
  -- target read while the player's new ship has no body yet. Through the
  -- marker layer, so the player's own record of its target goes too.
  engine_Serv("TARGET", "SETID", "")
  for _, name in ipairs({ "playership1", "red1", "red2" }) do
    if engine_IsVar("obj." .. name) == 1 then engine_DelVar("obj." .. name) end
  end
  DemoRedPair()
  DemoFlight()
  DemoWeaponsShips()
  -- Flown by the player before the loss, flown by the player now.
  if engine_GetVar("player.selfShipControl") == "1" and DemoShipEngine then DemoShipEngine() end
  -- The scripts that set a ship up once set the new one up again.
  demo_regimes, demo_player, demo_wingmen, demo_player_wing, demo_turret_done = nil, nil, nil, nil, nil
  demo_patrol, demo_fight = nil, nil
  print("fight restarted")
end

function DemoRestartTick(ms)
  if not demo_world then return end
  prepare()
  if not lostMs then return end
  if lostMs == 0 then engine_Desktop("update", "DemoLostText", "VISIBLE", "1") end
  lostMs = lostMs + ms
  if lostMs < restartAfterMs then return end
  lostMs = nil
  engine_Desktop("update", "DemoLostText", "VISIBLE", "0")
  DemoRestartFight()
end
