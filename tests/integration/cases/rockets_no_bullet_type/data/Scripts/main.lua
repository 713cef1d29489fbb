-- A launcher whose launch description names no class to make: the launch
-- names the missing field and the game ends.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    gunsSetUp()
    gunsLauncher({ startFx = "muzzle", endFx = "impact", lifetime = "100", helperId = "gun1" })
  elseif frames == 2 then
    gunsMount()
  elseif frames == 4 then
    check(engine_GetVar("items.gun.hex") ~= "0", "the launcher has its body")
    print("launching")
    engine_SetVar("items.gun.used", "1")
    engine_Execute("items.gun.effects.launcher.events.onEnable")
  elseif frames > 40 then
    print("FAILED the launch went on")
    quit()
  end
end
