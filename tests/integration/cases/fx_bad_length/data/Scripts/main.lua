dofile("Scripts/testlib.lua")
-- A length helper that answers no number: the sound count cannot be read.
fx = {boom = {id = "boom", type = "burst", sounds = {{id = "bang"}}}}
function length(t) return "many" end
engine_ReloadFx()
print("FAILED went on without a sound count")
quit()
