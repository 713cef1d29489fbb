-- MAP in the flight scene. MAP SET with origin (0, 0), a quarter turn and
-- size 10 puts an enemy 1000 ahead of the ship (world (1000, 0, z)) at map
-- LEFT 0, TOP 100: its yellow icon is seen there (check_map.sh), and the
-- tree dump lists it there. A plain mark from MAP ADD with no object stands
-- at its LEFT 50, TOP 20 in red. After MAP DEL the object marker is gone
-- (the second dump) and the plain mark stays (get_visible).
dofile("Scripts/radarlib.lua")

local steps = {
  [2] = mapScreen,
  [22] = function()
    enemyAt("enemy", 1000)
    mapIcon("enemy", "radar_dot")
  end,
  [24] = function()
    engine_Serv("MAP", "SET", "", "0", "0", "90", "10")
    engine_Serv("MAP", "ADD", "enemyMark", "MapLabel_ship", "enemy")
    engine_Serv("MAP", "ADD", "base", "MapLabel_base", "", "50", "20")
  end,
  [28] = function()
    check(get_visible("enemyMark") == 1 and get_visible("base") == 1, "both marks visible")
    engine_Serv("DESKTOP", "PRINTTREE", "ALL")
  end,
  [34] = function()
    engine_Serv("MAP", "DEL", "enemyMark")
    check(get_visible("base") == 1, "the plain mark stays")
    engine_Serv("DESKTOP", "PRINTTREE", "PAINT")
  end,
  [36] = function()
    print("ok done")
    quit()
  end,
}
for n = 3, 21 do steps[n] = DemoFlightTick end
flightScene(steps)
