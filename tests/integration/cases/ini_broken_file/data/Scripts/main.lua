-- Prints the settings the run sees; the expect file checks them and what
-- the shut-down left in new.cfg (new.cfg.orig is the file as it started).
dofile("Scripts/testlib.lua")
dofile("Scripts/savedata.lua")
function beh_Init() end
function obj_Tick(ms)
  for _, k in ipairs({"godmode", "fps", "dx", "playerProfile", "jSensitivity", "startLocation"}) do
    print(k .. "=" .. engine_GetVar("ini." .. k))
  end
  quit()
end
