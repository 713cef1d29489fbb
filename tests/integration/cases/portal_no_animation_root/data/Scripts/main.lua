dofile("Scripts/testlib.lua")
-- A portal whose model's animation has tracks but no animation root: loading
-- the effect library ends the run with the loader's text.

mesh = {gate = {path = "models", name = "gate"}}
fx = {
  gate = {id = "gate", type = "portal", mesh = "gate", t1 = "25", t2 = "75"},
}
print("made")
engine_ReloadFx()
print("FAILED went on with tracks and no animation root")
quit()
