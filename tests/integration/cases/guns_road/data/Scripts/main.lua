-- The road of firing a gun: the shooter's trigger pulled at the target, the
-- gun fires at its cadence, its bullets fly, hit and deliver their damage
-- (shield, then armour, then durability) until the target is destroyed.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

frames = 0
shotFrames = {}
local fired, stopped = false, nil

function num(path) return tonumber(engine_GetVar(path)) end

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    gunsSetUp()
    engine_SetVar("items.gun.effects.gun.events.onShot", "shotFrames[#shotFrames + 1] = frames")
    engine_SetVar("obj.target.events.onDamaged",
      "print(string.format('damaged shield=%d armor=%d durability=%d', num('obj.target.param.shield.cur'), " ..
      "num('obj.target.param.armor.cur'), num('obj.target.param.durability.cur')))")
    engine_SetVar("obj.target.events.onDestroyed", "print('destroyed target')")
  elseif frames == 2 then
    check(engine_GetVar("obj.shooter.hex") ~= "0" and engine_GetVar("obj.target.hex") ~= "0", "both ships have bodies")
    check(num("items.gun.effects.gun.shots.s1.mainFxLink") == tonumber(fx.shot.hex), "the shot found its template")
    gunsMount()
  elseif frames == 3 then
    check(num("items.gun.status") == 1 and engine_GetVar("items.gun.parentShip") == engine_GetHex("obj.shooter"),
          "gun mounted on the shooter")
    gunsFire()
    fired = true
    check(#shotFrames == 1, "the reloaded gun fires at once")
  elseif fired and not stopped and num("obj.target.isDestroyed") == 1 then
    gunsStop()
    stopped = frames
  elseif stopped and frames == stopped + 24 then
    -- The pull comes before the frame's own tick, which already reloads:
    -- the first second ends one frame early.
    local even = #shotFrames >= 4 and shotFrames[2] - shotFrames[1] == 7
    for i = 3, #shotFrames do
      if shotFrames[i] - shotFrames[i - 1] ~= 8 then even = false end
    end
    check(even, "a shot every second (8 frames of 125 ms)")
    if not even then print("shots at frames " .. table.concat(shotFrames, " ")) end
    check(num("items.gun.charge.cur") == 100 - #shotFrames, "one charge a shot")
    check(num("obj.shooter.param.temperature.cur") == #shotFrames, "each shot heats the shooter")
    check(num("obj.target.param.durability.cur") <= 0, "the target is out of durability")
    print("ok done")
    quit()
  elseif frames > 400 then
    print("FAILED the target was never destroyed")
    quit()
  end
end
