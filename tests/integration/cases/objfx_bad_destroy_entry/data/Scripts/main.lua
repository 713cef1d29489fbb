-- A destruction list holding an entry of another class: the destruction
-- names it and the game ends.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

frames = 0
local fired = false
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    gunsSetUp()
    engine_AddVar("mesh.fighter.destroyFx", "odd", "TGameObjectDamageFxLink")
    engine_SetVar("mesh.fighter.destroyFx.odd.fx", "impact")
    print("made")
  elseif frames == 2 then
    gunsStats("target", { shield = { 0, 20 }, armor = { 0, 20 }, durability = { 1, 20 } })
    gunsMount()
  elseif frames == 4 then
    gunsFire()
  elseif frames > 200 then
    print("FAILED the destruction went on")
    quit()
  end
end
