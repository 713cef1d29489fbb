-- A damaged WAVE file and a truncated Ogg file queued and played between
-- good ones: the log names each, the run goes on, silent in their place.
dofile("Scripts/testlib.lua")
function beh_Init() end
engine_Sound("VOLUME", "MUSIC", 100)
engine_Sound("VOLUME", "INTERFACE", 100)
local elapsed = 0
function obj_Tick(ms)
  elapsed = elapsed + ms
  if elapsed == 1200 then
    engine_Sound("PLAY", "MUSIC", "bad.wav", 0, 0, "")
    engine_Sound("ADD", "MUSIC", "cut.ogg", 0, 0, "", "0")
    engine_Sound("ADD", "MUSIC", "good.wav", 0, 0, "", "0")
    engine_PlaySound("bad.wav", "interface")
    engine_PlaySound("cut.ogg", "interface")
  elseif elapsed >= 5000 then
    print("still running")
    quit()
  end
end
