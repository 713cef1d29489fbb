-- Shared by the integration fixtures: the Lua names start-up calls, and a
-- way to end the run through the engine's own quit command.
iProfiles = iProfiles or { CurProfileId = nil }
function iProfiles.Save() print("iProfiles.Save") end
iRootMenu = iRootMenu or {}
iLoading = iLoading or {}
function iLoading.Open(t) print("iLoading.Open id=" .. tostring(t.id) .. " onLoad=" .. tostring(t.onLoad)) end
iGame = iGame or {}
function iGame.ParseCheatCode(key) end
iDesktop = iDesktop or {}
iConsole = iConsole or {}
function iConsole.AddLine(text) end
function iConsole.Clear() end
function iConsole.MoveDownText() end
function iConsole.MoveUpText() end
function iConsole.MoveEndText() end
function iConsole.MoveHomeText() end

-- The game's HUD screen (copied in by the run): the controls the engine
-- binds once the screens are built.
dofile("Scripts/hud.lua")

function quit() engine_Serv("GAME", "QUIT") end

function check(cond, what)
  if cond then print("ok " .. what) else print("FAILED " .. what) end
end

-- Event code runs between these two calls; the path names the event that
-- is running, for messages about faults in its code.
function setHook(path) currentHook = path end
function emptyHook() currentHook = nil end

-- Post-processing: a parameter of an effect (which switches the effect on),
-- and switching an effect off.
function SetPPParam(effect, param, value)
  engine_UpdatePostProcess(nil, effect, nil, 1, param, tostring(value))
end
function DisablePPEffect(effect)
  engine_UpdatePostProcess(nil, effect, nil, 0)
end

-- The number of entries of a table, whatever their keys (the engine asks
-- it of the sky's star settings and of effects' sound lists); 0 for none.
function length(t)
  if type(t) ~= "table" then return 0 end
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  return n
end

-- The keys of a global table, each followed by "^" (the effect library
-- loads fx through it).
function GetGameTable(name)
  local s = ""
  for k in pairs(_G[name] or {}) do s = s .. k .. "^" end
  return s
end

-- Captures frames into capture0/ (ten a second, each run its own folder)
-- until engine_CaptureOff.
function startCapture()
  ini = ini or {}
  ini["capture_fps"] = "10"
  ini["capture_num_devices"] = "1"
  ini["capture_path_0"] = "capture0/"
  ini["capture_init"] = "1"
  engine_CaptureOn()
end

-- An obj_Tick that captures frames into capture0/ for at least seconds of
-- wall time (os.time counts whole seconds), then quits.
function captureThenQuit(seconds)
  local started, stopped
  return function(ms)
    if not started then
      startCapture()
      started = os.time()
      print("capture on")
    elseif not stopped and os.time() - started > seconds then
      stopped = true
      engine_CaptureOff()
      print("capture off")
      quit()
    end
  end
end
