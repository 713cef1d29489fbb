dofile("Scripts/testlib.lua")
-- A jet may stream one particle only.
fx = {
  a = {id = "a", type = "particle"},
  b = {id = "b", type = "particle"},
  twin = {id = "twin", type = "nozzlejet", particles = {"a", "b"}},
}
engine_ReloadFx()
print("FAILED went on with two particles")
quit()
