-- Profiles and save games. At the first start the profile "pilot" is made
-- from the shipped read-only profile "default"; later starts load it. F2
-- saves the game (always under the same id, so one save is kept and
-- overwritten whole), F3 loads it back. A line under the scene says what
-- happened.

demoProfile = "pilot"

function DemoSavesScreen()
  addControl("desktop->savesPanel", "TMegaButton",
             { LEFT = 24, TOP = 704, WIDTH = 300, HEIGHT = 40, COLOR = "A0102030", FRAMECOLOR = "80C0E0",
               TICKTIME = 250, ONTICK = "DemoSavesTick()" })
  addControl("savesPanel->savesText", "TLabelNode",
             { LEFT = 8, TOP = 4, WIDTH = 284, HEIGHT = 32, TEXTWIDTH = 284, TEXTHEIGHT = 32,
               TEXTCOLOR = "C0FFC0", FONTSIZE = 14 })
  addControl("desktop->saveKeyF2", "THotKeyNode", { HOTKEY = "F2", ONKEYDOWN = "DemoSave()" })
  addControl("desktop->saveKeyF3", "THotKeyNode", { HOTKEY = "F3", ONKEYDOWN = "DemoLoad()" })
end

demoSavesText = "F2 save  F3 load"
local function say(text)
  demoSavesText = text
  if iConsole and iConsole.AddLine then iConsole.AddLine(text) end
end

-- The profile, once the game has started (the engine loaded "default"
-- at start-up).
function DemoSavesStart()
  if demoSavesStarted then return end
  demoSavesStarted = true
  local ok, err = pcall(function()
    local f = io.open("profiles/" .. demoProfile .. "/settings.lua", "rb")
    if f then
      f:close()
      engine_Execute("player", "loadProfile", demoProfile)
    else
      engine_Execute("player", "newProfile", demoProfile, "Pilot")
    end
  end)
  if not ok then say("Profile: " .. tostring(err)) end
end

function DemoSavesTick()
  DemoSavesStart()
  local hex = get_hex and get_hex("savesText")
  if hex and setfast_text then setfast_text(hex, demoSavesText) end
end

local function shipReady()
  return engine_IsVar("player.ship") == 1 and engine_GetVar("player.ship") ~= ""
end

function DemoSave()
  DemoSavesStart()
  if not shipReady() then say("No ship to save yet") return end
  engine_SetVar("playerSettings.newSaveData.name", "Demo save")
  local ok, err = pcall(engine_Execute, "player", "save", "save_1")
  say(ok and "Saved" or ("Save failed: " .. tostring(err)))
end

-- The counters of the enemies destroyed since the save are not in it, and
-- the load reads every counter there is from it: those it lacks go first,
-- once its player file can be read.
local function dropNewCounters(id)
  local list = "player.statistics.destroyedEnemyes"
  if engine_IsVar(list) == 0 then return end
  local ok, data = pcall(readData, "profiles/" .. engine_GetVar("ini.curPlayerProfile") .. "/save/" .. id .. "/player.lua")
  if not ok or type(data) ~= "table" or type(data.statistics) ~= "table" then return end
  local saved = type(data.statistics.destroyedEnemyes) == "table" and data.statistics.destroyedEnemyes or {}
  for _, name in ipairs(loadstring("return " .. engine_GetTable(list))()) do
    if saved[name] == nil then engine_DelVar(list .. "." .. name) end
  end
end

function DemoLoad()
  DemoSavesStart()
  dropNewCounters("save_1")
  local ok, err = pcall(engine_Execute, "player", "load", "save_1")
  say(ok and "Loaded" or ("Load failed: " .. tostring(err)))
end

-- What a save and a load ask of the scripts.
demoUniqId = demoUniqId or 0
function getUniqId()
  demoUniqId = demoUniqId + 1
  return demoUniqId
end
service = service or {}
function saveGameAdv(kind) end
-- The ship's saved state goes back into the ship that flies: its gauges
-- (the file holds no AI model, so the whole node is not read back).
function loadPlayershipToLua(file)
  local ship = engine_GetVar("player.ship")
  local data = readData(file)
  if ship == "" or type(data) ~= "table" or type(data.param) ~= "table" then return end
  for _, name in ipairs({ "shield", "armor", "durability", "temperature" }) do
    local p = data.param[name]
    local path = "obj." .. ship .. ".param." .. name .. ".cur"
    if type(p) == "table" and p.cur ~= nil and engine_IsVar(path) == 1 then engine_SetVar(path, tostring(p.cur)) end
  end
end
-- The demo's world stays loaded. The load made the items anew out of the
-- save, outside the ship's slots, with only the children their classes make,
-- and left out those the flight made after the save: the ship is fitted
-- again as it flies now.
function loadSavedScene(subsystem, extra)
  for _, fit in ipairs({ "DemoWeaponsFit", "DemoFlightFit", "DemoPilotFit", "DemoWingFit", "DemoRegimesFit" }) do
    if _G[fit] then _G[fit]() end
  end
end
