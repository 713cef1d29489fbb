-- Shots heard where they hit: the impact burst of the gun's bullet plays a
-- positioned sound; the loopback capture holds one tone a hit, silence before.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

fx["hit"] = { id = "hit", type = "sound", name = "tone.wav", minrange = "100000", maxrange = "200000" }
fx["impact"].sounds = { { id = "hit" } }

local frames, fired = 0, nil
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    engine_Sound("VOLUME", "SPACE", 100)
    gunsSetUp()
  elseif frames == 2 then
    gunsMount()
  elseif frames == 3 then
    gunsFire()
    fired = frames
  elseif fired and frames == fired + 24 then
    gunsStop()
    print("ok done")
    quit()
  end
end
