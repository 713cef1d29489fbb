-- Shared by the sound cases: music at half volume; a theme fades in, plays
-- out, the queued theme follows after the streamed buffer's half, and STOP
-- fades it away.
dofile("Scripts/testlib.lua")
function beh_Init() end
engine_Sound("VOLUME", "MUSIC", 50)
local elapsed = 0
function obj_Tick(ms)
  elapsed = elapsed + ms
  if elapsed == 1200 then
    engine_Sound("PLAY", "MUSIC", "a.wav", 500, 300, 'print("theme a ended")')
    engine_Sound("ADD", "MUSIC", "b.wav", 200, 300, "", "0")
  elseif elapsed == 4000 then
    engine_Sound("STOP", "MUSIC")
  elseif elapsed >= 4600 then
    quit()
  end
end
