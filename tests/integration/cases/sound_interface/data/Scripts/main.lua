-- A mono tone on the interface channel, each time after the unmute fade
-- has ended: centred at full level at volume 100, at v itself at 50.
dofile("Scripts/testlib.lua")
function beh_Init() end
local elapsed = 0
function obj_Tick(ms)
  elapsed = elapsed + ms
  if elapsed == 100 then
    engine_Sound("VOLUME", "INTERFACE", 100)
  elseif elapsed == 1500 then
    engine_PlaySound("tone.wav", "interface")
  elseif elapsed == 2000 then
    engine_Sound("VOLUME", "INTERFACE", 50)
  elseif elapsed == 3500 then
    engine_PlaySound("tone.wav", "interface")
  elseif elapsed >= 4000 then
    quit()
  end
end
