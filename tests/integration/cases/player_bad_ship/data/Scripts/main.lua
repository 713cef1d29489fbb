-- player.ship names no object of "obj": the run ends with the look-up's
-- report and the player keeps no ship.
dofile("Scripts/testlib.lua")
player = {}
function beh_Init()
  player.ship = "ghost"
  engine_UpdatePlayerShip()
  print("FAILED went on")
end
