-- An enemy behind the ship: its marker stands on the 200 x 150 ellipse
-- round the screen centre as its yellow pointer, while the two at the
-- helpers "station" and "patrol" ahead stay green frames. One print-screen
-- shot and the tree dump for the places (check_pointer.sh).
dofile("Scripts/markerlib.lua")

local steps = {
  [2] = markerScreen,
  [22] = function()
    enemyAt("behind", -3000)
    enemyAt("right", nil, "station")
    enemyAt("left", nil, "patrol")
  end,
  [25] = function()
    markEnemy("behind")
    markEnemy("right")
    markEnemy("left")
  end,
  [29] = function() engine_Serv("DESKTOP", "PRINTTREE", "ALL") end,
  [35] = function()
    print("ok done")
    quit()
  end,
}
for n = 3, 21 do steps[n] = DemoFlightTick end
flightScene(steps)
