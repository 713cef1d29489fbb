dofile("Scripts/testlib.lua")
-- A burst template without its particle count: the library reports it and the run ends.
fx = {
  spark = {id = "spark", type = "particle"},
  boom = {id = "boom", type = "burst", vmax = "1", vmin = "1", MaxSize = "1", MinSize = "1",
    MaxLifeTime = "1", MinLifeTime = "1", particleID = "spark", color = "FFFFFFFF", friction = "0"},
}
engine_ReloadFx()
print("FAILED went on after the burst without numParticles")
quit()
