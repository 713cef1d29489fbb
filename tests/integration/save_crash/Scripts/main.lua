-- The crash test's game (tests/integration/save_crash.sh). SAVE_STEP picks
-- the run: 1 makes the profile "pilot" and the save "save_1" (player var
-- run = 1); 2 saves over it with run = 2, and its saveData, on the file
-- named by SAVE_HANG, writes half of that file, makes hang.txt and waits to
-- be killed; 3 lists the saves, loads save_1 and prints what it holds.
dofile("Scripts/testlib.lua")
dofile("Scripts/savedata.lua")

local hang = os.getenv("SAVE_HANG")
if hang then
  local real = saveData
  function saveData(path, file)
    if string.find(file, hang, 1, true) then
      local f = io.open(file, "wb")
      f:write("return { [\"half")
      f:close()
      io.open("hang.txt", "w"):close()
      while true do end
    end
    real(path, file)
  end
end

dofile("Scripts/savelib.lua")
local ship = savelib_ship

local steps = {
  ["1"] = function()
    ship()
    engine_SetVar("player.vars.run", "1")
    engine_Execute("player", "newProfile", "pilot", "Ann")
    print("saved " .. engine_Execute("player", "save", "save_1"))
  end,
  ["2"] = function()
    ship()
    engine_Execute("player", "loadProfile", "pilot")
    engine_SetVar("player.vars.run", "2")
    engine_Execute("player", "save", "save_1")
    print("not killed")
  end,
  ["3"] = function()
    ship()
    engine_SetVar("ini.playerProfile", "pilot")
    engine_Execute("player", "loadProfile", "pilot")
    engine_Execute("playerSettings", "updateSaveNames")
    engine_UpdateToScript("playerSettings.saves", "listed")
    local names = {}
    for k in pairs(listed) do if k ~= "engineType" then names[#names + 1] = k end end
    table.sort(names)
    print("saves=" .. table.concat(names, ","))
    engine_Execute("player", "load", "save_1")
    print("run=" .. engine_GetVar("player.vars.run"))
  end,
}

function obj_Tick(ms)
  local step = steps[os.getenv("SAVE_STEP") or ""]
  if step then step() end
  quit()
end
