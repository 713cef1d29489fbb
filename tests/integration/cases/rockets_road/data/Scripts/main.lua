-- A rocket fired at the target steers at it through the physics commands,
-- hits and delivers its damage within its splash, and is gone.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

gunsWatchPhCommand(function(parts) if parts[2] == "approachToObj" then rocket = parts[1] end end)

frames = 0
local fired, hitAt = nil, nil

function num(path) return tonumber(engine_GetVar(path)) end

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    gunsSetUp({ bulletType = "TGameObjectRocket", spacemodel = "missile", lifetime = "20", helperId = "barrel" })
    -- A rocket's damage reaches what lies within its splash of the hit.
    engine_SetVar("items.gun.effects.gun.shots.s1.effects.hit.splash", "100")
    gunsMissileMesh("missile", "100")
    engine_SetVar("obj.target.events.onDamaged",
      "print(string.format('damaged shield=%d armor=%d', num('obj.target.param.shield.cur'), num('obj.target.param.armor.cur')))")
  elseif frames == 2 then
    gunsMount()
  elseif frames == 4 then
    gunsFireRocket()
    fired = frames
  elseif frames == 5 then
    gunsStop()
  elseif fired and not hitAt and num("obj.target.param.shield.cur") < 20 then
    hitAt = frames
    check(rocket ~= nil, "the rocket steered at the target")
    print("ok the rocket hit")
  elseif hitAt and frames == hitAt + 1 then
    check(engine_IsVar("obj." .. rocket) == 0, "the rocket is gone after its hit")
    print("ok done")
    quit()
  elseif frames > 400 then
    print("FAILED the rocket never hit")
    quit()
  end
end
