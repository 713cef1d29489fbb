-- Mouse motion through the recorded input steers the player's ship in game
-- mode and not in shell mode. The heading is read through engine_PhGunGetting:
-- the angle between the ship's tail-to-nose line and a resting marker ship
-- (at the system's helpers "station" and "patrol"), found by halving the
-- cone until it just holds the marker.
dofile("Scripts/flightlib.lua")
dofile("Scripts/pilot.lua")

local function angle(name)
  local body, target = engine_GetVar("obj.playership1.hex"), engine_GetVar("obj." .. name .. ".hex")
  local lo, hi = 0, 180
  for _ = 1, 30 do
    local mid = (lo + hi) / 2
    if engine_PhGunGetting(body, "tail", "nose", mid, target, "") == 1 then hi = mid else lo = mid end
  end
  return hi
end
local a = {}
local function look(n)
  a[n] = { station = angle("station"), patrol = angle("patrol") }
  print(string.format("tick %d: station %.2f patrol %.2f", n, a[n].station, a[n].patrol))
end

local steps = {
  [2] = function()
    for _, at in ipairs({ "station", "patrol" }) do
      makeObject(at, { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = at, name = at })
    end
  end,
  [25] = function()
    for _, slot in ipairs(demoPlayerGuns) do engine_SetVar("items.player_" .. slot .. ".bulletType", "2") end
    -- At rest (no engine figures): only the heading changes.
    engine_SetVar("player.selfShipControl", "1")
    engine_Serv("DESKTOP", "MODE", "IMSHELL")
    look(25)
  end,
  [45] = function()
    look(45)
    check(math.abs(a[45].station - a[25].station) < 0.5 and math.abs(a[45].patrol - a[25].patrol) < 0.5,
          "in shell mode the mouse leaves the ship's heading")
    engine_Serv("DESKTOP", "MODE", "IMGAME")
  end,
  [70] = function()
    look(70)
    check(math.abs(a[70].station - a[45].station) > 5, "in game mode the mouse turns the ship")
    -- "patrol" lies right of the nose, "station" left: turned right by more
    -- than either's angle, the left one falls farther behind.
    check(a[70].station - a[70].patrol > a[45].station - a[45].patrol + 10, "to the right, the side it moved to")
    print("ok done")
    quit()
  end,
}
for n = 3, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
