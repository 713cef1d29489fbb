
-- Appended to the demo's main.lua by the run: the first start's profile,
-- the F2 and F3 actions with the ship's shield changed in between, and the
-- shipped read-only profile.
local demoTick = obj_Tick
local ticks, savedAt = 0, nil
local shield = "obj.playership1.param.shield.cur"
function obj_Tick(ms)
  demoTick(ms)
  ticks = ticks + 1
  if ticks == 5 then DemoSavesStart() end
  if ticks == 6 then
    local f = io.open("profiles/pilot/settings.lua", "rb")
    check(f ~= nil and engine_GetVar("ini.curPlayerProfile") == "pilot", "the first start made the profile pilot")
    if f then f:close() end
  elseif not savedAt and ticks > 6 and engine_IsVar("obj.playership1") == 1 and engine_GetVar("player.ship") ~= "" then
    engine_SetVar(shield, "42")
    DemoSave()
    check(demoSavesText == "Saved", "F2: saved")
    if demoSavesText ~= "Saved" then print(demoSavesText) end
    savedAt = ticks
  elseif savedAt and ticks == savedAt + 2 then
    engine_SetVar(shield, "7")
    DemoLoad()
    check(demoSavesText == "Loaded" and tonumber(engine_GetVar(shield)) == 42, "F3: loaded the saved shield")
    if demoSavesText ~= "Loaded" then print(demoSavesText) end
    engine_SetVar("ini.curPlayerProfile", "default")
    local ok = pcall(engine_Execute, "player", "save", "save_1")
    check(not ok, "the default profile refuses a save")
    engine_Serv("GAME", "QUIT")
  elseif ticks > 2000 then
    print("FAILED stuck")
    engine_Serv("GAME", "QUIT")
  end
end
function check(cond, what) print((cond and "ok " or "FAILED ") .. what) end
