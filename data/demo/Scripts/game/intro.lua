-- The intro clip, cinematics/intro.avi (written by tools/play.sh through
-- yorv-clipgen): once the title caption has typed itself and faded (9.5 s),
-- it plays over the whole screen into "VideoPlayer"; the flight shows again
-- at its end. ESC stops it.
local playing = false

function DemoIntroDone()
  playing = false
  print("intro done")
end

function DemoIntroStop()
  if not playing then return end
  engine_Serv("DESKTOP", "STOPVIDEO")
  DemoIntroDone()
end

function DemoIntroTick()
  if intro_started or (game_time_ms or 0) < 9500 then return end
  intro_started = true
  local f = io.open("cinematics/intro.avi", "rb")
  if not f then return end
  f:close()
  addControl("desktop->VideoPlayer", "TVideoNode", { LEFT = 0, TOP = 0, WIDTH = 1024, HEIGHT = 768 })
  addControl("desktop->introKey", "THotKeyNode", { HOTKEY = "ESC", ONKEYDOWN = "DemoIntroStop()" })
  playing = true
  engine_Serv("DESKTOP", "PLAYVIDEO", "intro", "DemoIntroDone()")
end
