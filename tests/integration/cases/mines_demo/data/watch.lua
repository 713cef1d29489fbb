
-- Appended to the demo's main.lua by the run: the keys of the feed fire a
-- rocket at a red ship and drop a mine behind the player's ship, which
-- arms and chases a red ship; then quits.
local demoTick = obj_Tick
local frames, said, rocket, mine = 0, {}, nil, nil
local function once(key, text)
  if not said[key] then said[key] = true print(text) end
end
local realPhCommand = engine_PhCommand
function engine_PhCommand(a, b, c, d, ...)
  if b == "approachToObj" and string.find(a, "^bullet_") then
    if not rocket and engine_GetVar("obj." .. a .. ".SOClass") == "3" then
      rocket = a
      once("rocket", "rocket flies at " .. d)
    elseif a == mine then
      once("chase", "mine chases " .. d)
    end
  end
  if b == "stop" and a == mine then once("armed", "mine armed") end
  return realPhCommand(a, b, c, d, unpack(arg))
end
local announce = iActiveHelpers.i_AddMineAHHers
function iActiveHelpers.i_AddMineAHHers(h)
  mine = "bullet_" .. h
  announce(h)
end
function obj_Tick(dt)
  demoTick(dt)
  -- The world comes with the campaign's second part, after the opening
  -- cut-scene.
  if not demo_world then return end
  frames = frames + 1
  if not said.mine and mine and engine_IsVar("obj." .. mine) == 1 and engine_GetVar("obj." .. mine .. ".SOClass") == "14" then
    once("mine", "a mine under obj")
    -- blue1 waits ahead of the ship: a mine dropped behind lies farther from it.
    local function range(a, b) return engine_PhRange(engine_GetVar("obj." .. a .. ".hex"), engine_GetVar("obj." .. b .. ".hex")) end
    if range(mine, "blue1") > range("playership1", "blue1") then print("the mine is behind the ship") end
  end
  for _, name in ipairs({ "red1", "red2" }) do
    if tonumber(engine_GetVar("obj." .. name .. ".param.shield.cur")) < 400 then once(name, name .. " hit") end
  end
  if said.chase or frames >= 400 then
    print("mines listed " .. #iActiveHelpers.mines)
    print("watched " .. frames)
    engine_Serv("GAME", "QUIT")
  end
end
