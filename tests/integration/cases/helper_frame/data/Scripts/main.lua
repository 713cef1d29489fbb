-- HELPER ADD ENEMY for an enemy straight ahead: its green frame on the
-- screen centre and its radar mark at the radar's centre; after TARGET
-- NEXTENEMY the blue active frame there instead. Two print-screen shots and
-- a tree dump (check_marker.sh).
dofile("Scripts/markerlib.lua")

local steps = {
  [2] = markerScreen,
  [22] = function() enemyAt("ahead", 3000) end,
  [25] = function() markEnemy("ahead") end,
  [29] = function() engine_Serv("DESKTOP", "PRINTTREE", "ALL") end,
  [33] = function()
    engine_Serv("TARGET", "NEXTENEMY")
    print("target " .. engine_Serv("TARGET", "GETID"))
  end,
  [45] = function()
    print("ok done")
    quit()
  end,
}
for n = 3, 21 do steps[n] = DemoFlightTick end
flightScene(steps)
