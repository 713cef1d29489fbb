
-- Appended to the demo's main.lua by the run: once the world stands, the
-- demo's ships are marked (red1 and the station as enemies, blue1 as a
-- friend, the crate as a waypoint); the nearest enemy is selected, then
-- the cycle and the central one run.
local function check(cond, what) print((cond and "ok " or "FAILED ") .. what) end
local demoTick = obj_Tick
local ticks = 0
local function target() return engine_Serv("TARGET", "GETID") end
function obj_Tick(ms)
  demoTick(ms)
  if not demo_world then return end
  ticks = ticks + 1
  if ticks == 40 then
    for _, name in ipairs({ "red1", "station1", "blue1", "crate1" }) do
      check(get_visible(name) == 1, name .. " marked")
    end
    engine_Serv("TARGET", "NEARESTENEMY")
    first = target()
    check(first ~= "", "a nearest enemy: " .. first)
    engine_Serv("TARGET", "NEXTENEMY")
    engine_Serv("TARGET", "NEXTENEMY")
    print("then " .. target())
    engine_Serv("TARGET", "CENTRALENEMY")
    engine_Serv("DESKTOP", "PRINTTREE", "ALL")
  elseif ticks == 50 then
    print("ok done")
    engine_Serv("GAME", "QUIT")
  end
end
