
-- Appended to the demo's main.lua by the run: the player takes the ship as
-- soon as it is out (as the first flying key does); from then on, once a
-- second the interface writes its tree and this looks for
-- the marker frame of a red ship that has come to fight in the middle of the
-- screen, in front of the player's ship, and for the red target frame on one
-- of them. Both must come within 30 seconds of play.
dofile("Scripts/treelib.lua")
local demoTick = obj_Tick
local flightMs, nextDump, seenAhead, seenFrame = 0, 1000, nil, nil
local function inMiddle(x, y) return x > 256 and x < 768 and y > 192 and y < 576 end
local function look()
  local files = engine_GetDirContent("DesktopTree_ALL_*.txt")
  if #files == 0 then return end
  local nodes, byName = treeRead(files[#files])
  for _, f in ipairs(files) do os.remove(f) end
  for _, n in ipairs(nodes) do
    local ship = n.parent
    if ship and ship.parent and ship.parent.name == "EnemyAHLayer" and string.match(ship.name, "^red") then
      local shown = treePlace(n, byName)
      local sx, sy = select(2, treePlace(ship, byName))
      -- While the pair fights: on patrol it crosses the view far off too.
      if shown and n.name == "HelperFrame" and inMiddle(sx, sy) and demo_fight and not seenAhead then
        seenAhead = flightMs
        print(string.format("ok %s ahead at %d,%d after %d s of play", ship.name, sx, sy, math.floor(flightMs / 1000)))
      end
      if shown and n.name == "ActiveFrame" and not seenFrame then
        seenFrame = flightMs
        print("ok " .. ship.name .. " in the red target frame")
      end
    end
  end
end
function obj_Tick(ms)
  demoTick(ms)
  if demo_flight_view ~= true or not DemoTakeOver() then return end
  flightMs = flightMs + ms
  if flightMs >= nextDump then
    look()
    nextDump = nextDump + 1000
    if seenAhead and seenFrame then
      print("ok done")
      engine_Serv("GAME", "QUIT")
    elseif flightMs > 30000 then
      print("FAILED after 30 s of play: ahead " .. tostring(seenAhead) .. ", frame " .. tostring(seenFrame))
      engine_Serv("GAME", "QUIT")
      return
    end
    engine_Serv("DESKTOP", "PRINTTREE", "ALL")
  end
end
