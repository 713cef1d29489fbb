
-- Appended to the demo's main.lua by the run: ten rounds of save, change,
-- load, each load checked against what was there when the save was made.
local demoTick = obj_Tick
local ticks, round, savedAt, before = 0, 0, nil, nil
local shield = "obj.playership1.param.shield.cur"

local function check(cond, what) print((cond and "ok " or "FAILED ") .. what) return cond end

-- What a load must bring back: the loaded locations (names and values),
-- the subsystem, the ship, its shield and the items.
local function state()
  local s = { subsystem = engine_GetVar("player.subsystem"), ship = engine_GetVar("player.ship"),
              shield = tonumber(engine_GetVar(shield)), locations = {} }
  local names = loadstring("return " .. engine_GetTable("player.loadedLocations"))()
  for _, name in ipairs(names) do
    s.locations[#s.locations + 1] = name .. "=" .. engine_GetVar("player.loadedLocations." .. name)
  end
  table.sort(s.locations)
  s.locations = table.concat(s.locations, ",")
  local items = loadstring("return " .. engine_GetTable("items"))()
  table.sort(items)
  s.items = table.concat(items, ",")
  return s
end

local function same(a, b)
  for _, k in ipairs({ "subsystem", "ship", "shield", "locations", "items" }) do
    if a[k] ~= b[k] then
      print("differs " .. k .. ": saved " .. tostring(a[k]) .. ", loaded " .. tostring(b[k]))
      return false
    end
  end
  return true
end

function obj_Tick(ms)
  demoTick(ms)
  ticks = ticks + 1
  if ticks == 5 then DemoSavesStart() end
  if ticks > 4000 then
    print("FAILED stuck in round " .. round)
    engine_Serv("GAME", "QUIT")
    return
  end
  if not savedAt then
    if ticks <= 6 or engine_IsVar("obj.playership1") == 0 or engine_GetVar("player.ship") == "" then return end
    -- Once the flight has fitted the ship's items.
    if demo_regimes ~= true or engine_IsVar("items.player_cabin") == 0 then return end
    round = round + 1
    engine_SetVar(shield, tostring(10 + round))
    before = state()
    check(before.locations ~= "", "round " .. round .. ": locations are loaded")
    DemoSave()
    if not check(demoSavesText == "Saved", "round " .. round .. ": saved" .. (round > 1 and " again after a load" or "")) then
      print(demoSavesText)
    end
    savedAt = ticks
  elseif ticks == savedAt + 2 then
    engine_SetVar(shield, "1")
    DemoLoad()
    if not check(demoSavesText == "Loaded", "round " .. round .. ": loaded") then print(demoSavesText) end
    check(same(before, state()), "round " .. round .. ": loaded what was saved")
    savedAt = nil
    if round == 10 then
      print("ok ten rounds")
      engine_Serv("GAME", "QUIT")
    end
  end
end
