dofile("Scripts/testlib.lua")
-- An entry whose id is not its key: the library reports it and the run ends.
fx = {boom = {id = "bang", type = "burst"}}
engine_ReloadFx()
print("FAILED went on after the bad id")
quit()
