dofile("Scripts/testlib.lua")
-- A thickness that is no number.
fx = {fat = {id = "fat", type = "nozzlejet", thickness = "wide"}}
engine_ReloadFx()
print("FAILED went on without a thickness")
quit()
