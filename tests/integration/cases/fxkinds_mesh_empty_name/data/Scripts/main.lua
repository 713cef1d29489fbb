dofile("Scripts/testlib.lua")
-- A mesh effect whose model name is empty: the library reports it and the run ends.
fx = {beam = {id = "beam", type = "mesh", LifeTime = "1", meshname = ""}}
engine_ReloadFx()
print("FAILED went on after the mesh effect without a model")
quit()
