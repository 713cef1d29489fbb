dofile("Scripts/testlib.lua")
-- A hit mark whose template lacks LifeTime: loading the effect library ends
-- the run naming the template and the key.

fx = {
  mark = {id = "mark", type = "defect", size = "1", color = "FFFFFFFF"},
}
print("made")
engine_ReloadFx()
print("FAILED went on without the mark's LifeTime")
quit()
