-- An enemy off to the right of the view: 3000 ahead of the ship, which then
-- turns some 63 degrees to its left and stops, so the enemy lies in front of
-- the camera but well outside its cone on the right. Its marker, clamped,
-- is the yellow pointer on the ellipse round the centre at its right end,
-- and nothing of its green frame shows. One print-screen shot and the tree dump (check_edge.sh).
dofile("Scripts/markerlib.lua")

local steps = {
  [2] = markerScreen,
  [22] = function()
    enemyAt("edge", 3000)
    engine_PhCommand("playership1", "goToPoint", "", "1000", "2000", "0")
  end,
  [25] = function() markEnemy("edge") end,
  [32] = function() engine_PhCommand("playership1", "stop") end,
  [58] = function() engine_Serv("DESKTOP", "PRINTTREE", "ALL") end,
  [70] = function()
    print("ok done")
    quit()
  end,
}
for n = 3, 21 do steps[n] = DemoFlightTick end
flightScene(steps)
