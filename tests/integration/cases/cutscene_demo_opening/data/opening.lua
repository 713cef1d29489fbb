
-- Appended to the demo's main.lua by the run: the first flight opens with
-- the two shots, each ending in camera.callback, and then the chase view
-- stands behind the player's ship again.
local demoTick = obj_Tick
local demoCallback = camera.callback
local ticks, ended, endedAt = 0, 0, nil
local function dist(x, y, z, a, b, c) return math.sqrt((x - a) ^ 2 + (y - b) ^ 2 + (z - c) ^ 2) end
function camera.callback()
  ended = ended + 1
  print("shot " .. ended .. " ended")
  endedAt = ticks
  demoCallback()
end
function obj_Tick(ms)
  demoTick(ms)
  ticks = ticks + 1
  if demo_opening_shot and not started then
    started = true
    -- The eye leaves from above the container at the station (40, 10, 0).
    local x, y, z = engine_CameraGetPos()
    local d = dist(x, y, z, 40, 10, 0)
    print(d < 200 and "ok the opening shot starts at the container" or "FAILED the first eye " .. x .. " " .. y .. " " .. z)
  end
  if ended == 2 and ticks == endedAt + 20 then
    -- The ship rests at the gate (the origin) facing +x.
    local x, y, z = engine_CameraGetPos()
    print(dist(x, y, z, -149, 0, 40) < 5 and "ok the chase view is back behind the ship"
          or "FAILED the eye after the shots " .. x .. " " .. y .. " " .. z)
    engine_Serv("GAME", "QUIT")
  end
  if ticks > 400 then
    print("FAILED the shots did not end")
    engine_Serv("GAME", "QUIT")
  end
end
