-- RADAR ADD in the flight scene (the ship at the gate facing +x, +z up; the
-- camera's mirrored projection draws +y on the screen's left): an enemy
-- ahead is a green square of IMAGESIZE at the radar's centre, one at the
-- helper "station" (+y, seen on the left) left of the centre and one at
-- "patrol" (-y, seen on the right) right of it; once the one ahead is
-- gone, one behind is a BACKIMAGESIZE square at the centre in the back
-- colour, blended at its alpha. Two print-screen shots and the tree dump
-- for the markers' places (check_radar.sh).
dofile("Scripts/radarlib.lua")

local steps = {
  [2] = radarScreen,
  [22] = function()
    enemyAt("ahead", 3000)
    enemyAt("behind", -3000)
    enemyAt("left", nil, "station")
    enemyAt("right", nil, "patrol")
  end,
  [25] = function()
    radarAdd("ahead")
    radarAdd("right")
    radarAdd("left")
  end,
  [29] = function() engine_Serv("DESKTOP", "PRINTTREE", "ALL") end,
  [33] = function() engine_DelVar("obj.ahead") end,
  [35] = function() radarAdd("behind") end,
  [45] = function()
    print("ok done")
    quit()
  end,
}
for n = 3, 21 do steps[n] = DemoFlightTick end
flightScene(steps)
