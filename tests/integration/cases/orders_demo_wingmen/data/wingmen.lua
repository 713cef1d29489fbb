
-- Appended to the demo's main.lua by the run: the player's ship is sent
-- off; the blue wingmen, following it, keep up.
local demoTick = obj_Tick
local ticks = 0
local function hex(name) return engine_GetVar("obj." .. name .. ".hex") end
local function wingRanges()
  local ship = hex("playership1")
  return engine_PhRange(hex("blue1"), ship), engine_PhRange(hex("blue2"), ship)
end
function obj_Tick(ms)
  demoTick(ms)
  -- The world comes with the campaign's second part, after the opening
  -- cut-scene.
  if not demo_world then return end
  ticks = ticks + 1
  if ticks == 10 then
    local r1, r2 = wingRanges()
    print((r1 < 100 and r2 < 100) and "ok the wingmen start beside the player's ship"
          or "FAILED start " .. r1 .. " " .. r2)
    engine_PhCommand("playership1", "goToPoint", "", "-3000", "0", "0")
  elseif ticks == 200 then
    local off = engine_PhDotRange("gate", "playership1")
    print(off > 1000 and "ok the player's ship flew off" or "FAILED the player's ship at " .. off)
    local r1, r2 = wingRanges()
    print((r1 < 300 and r2 < 300) and "ok the wingmen kept up" or "FAILED the wingmen at " .. r1 .. " " .. r2)
    engine_Serv("GAME", "QUIT")
  end
end
