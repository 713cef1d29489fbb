-- Three enemies ahead at 3000, 1500 and 2200: TARGET NEXTENEMY four times
-- selects the nearest first, then the next, then wraps, with a lock sound
-- on each change. Then every HELPER kind and every TARGET command once with
-- valid parameters: no fault, status 0.
dofile("Scripts/markerlib.lua")

local function next()
  engine_Serv("TARGET", "NEXTENEMY")
  print("target " .. engine_Serv("TARGET", "GETID"))
end
local steps = {
  [2] = markerScreen,
  [22] = function()
    enemyAt("far", 3000)
    enemyAt("near", 1500)
    enemyAt("mid", 2200)
    enemyAt("wing_1PG", -2000)
  end,
  [25] = function()
    markEnemy("far")
    markEnemy("near")
    markEnemy("mid")
  end,
  [27] = next,
  [28] = next,
  [29] = next,
  [30] = function()
    next()
    print("lock sounds " .. lockSounds)
  end,
  [31] = function()
    local h = engine_GetHex("obj.wing_1PG")
    for _, kind in ipairs({ "FRIEND", "NEUTRAL", "WAYPOINT", "WAYPOINTONSHIP", "FRIENDMINE", "ENEMYROCKET" }) do
      engine_Serv("HELPER", "ADD", kind, h)
    end
  end,
  [33] = function()
    for _, c in ipairs({ "NEXTFRIEND", "NEARENEMY", "ATTACKINGENEMY", "NEARESTENEMY", "CENTRALENEMY",
                         "CENTRALOBJECT", "OMEGA" }) do
      engine_Serv("TARGET", c)
      print(c .. " " .. engine_Serv("TARGET", "GETID"))
    end
    engine_Serv("TARGET", "SETID", "mid")
    print("setid " .. engine_Serv("TARGET", "GETID"))
    engine_Serv("TARGET", "SETID", "")
    print("cleared [" .. engine_Serv("TARGET", "GETID") .. "]")
  end,
  [36] = function()
    print("ok done")
    quit()
  end,
}
for n = 3, 21 do steps[n] = DemoFlightTick end
flightScene(steps)
