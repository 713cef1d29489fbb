-- The player's folder test's game (tests/integration/player_folder.sh).
-- PF_STEP picks the run: "save" changes a setting, makes the profile "pilot"
-- and the save "save_1" (player var run = 1) while the input feed takes a
-- screenshot; "load" lists pilot's saves, loads save_1, then asks for a
-- capture into "../../x"; "other" lists the profiles and pilot's saves.
dofile("Scripts/testlib.lua")
dofile("Scripts/savedata.lua")

dofile("Scripts/savelib.lua")
local ship = savelib_ship

local function names(path)
  engine_UpdateToScript(path, "listed")
  local out = {}
  for k in pairs(listed) do if k ~= "engineType" then out[#out + 1] = k end end
  table.sort(out)
  return table.concat(out, ",")
end

local steps = {
  save = function()
    ship()
    engine_SetVar("ini.godmode", "1")
    engine_SetVar("player.vars.run", "1")
    engine_Execute("player", "newProfile", "pilot", "Ann")
    print("saved " .. engine_Execute("player", "save", "save_1"))
  end,
  load = function()
    ship()
    engine_SetVar("ini.playerProfile", "pilot")
    engine_Execute("player", "loadProfile", "pilot")
    engine_Execute("playerSettings", "updateSaveNames")
    print("saves=" .. names("playerSettings.saves"))
    engine_Execute("player", "load", "save_1")
    print("run=" .. engine_GetVar("player.vars.run"))
    ini = ini or {}
    ini["capture_fps"] = "10"
    ini["capture_num_devices"] = "1"
    ini["capture_path_0"] = "../../x"
    ini["capture_init"] = "1"
    engine_CaptureOn()
  end,
  other = function()
    engine_Execute("playerSettings", "updateProfileNames")
    print("profiles=" .. names("playerSettings.profiles"))
    engine_SetVar("ini.playerProfile", "pilot")
    engine_Execute("playerSettings", "updateSaveNames")
    print("saves=" .. names("playerSettings.saves"))
  end,
}

-- Frames run on after the step, so the feed's screenshot and a capture
-- would have their frames.
local ms, done = 0, false
function obj_Tick(dt)
  if not done then
    done = true
    local step = steps[os.getenv("PF_STEP") or ""]
    if step then step() end
  end
  ms = ms + dt
  if ms >= 400 then
    if os.getenv("PF_STEP") == "load" then engine_CaptureOff() end
    print("step done")
    quit()
  end
end
