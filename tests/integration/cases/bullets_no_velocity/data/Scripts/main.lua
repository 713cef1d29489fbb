dofile("Scripts/testlib.lua")
-- A bullet template without its speed: the library reports it and the run ends.
fx = {shot = {id = "shot", type = "bullet", lifetime = "2", len = "100"}}
engine_ReloadFx()
print("FAILED went on after the bullet without velocity")
quit()
