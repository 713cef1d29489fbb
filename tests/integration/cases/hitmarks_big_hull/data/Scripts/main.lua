-- Shots mark a shieldless ship of radius above 100: the target at the
-- station (40, 10, 0) is the player's model (make_ship.py --player, whose
-- "lowpoly" hull the shot's triangle test meets) at 45 times its size (the
-- diamond's tips 90 from its centre), its shield empty and its hull too
-- strong to go;
-- the shooter stands at "range" (-200, 30, 0) and fires at it with the hit
-- mark "mark" (red). The camera stands at (-120, 16, 0) looking along +X at the
-- diamond's near tip. The script ticks every 100 ms; print-screen takes frame
-- 45 (before the trigger) and frame 400 (the bursts long gone, the mark
-- there for 30 s); shots_probe.sh wants the mark's red where the shot struck
-- (156,120) in the second shot only, and the grey hull beside it (190,120)
-- in both.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

-- The marks' sprite material, as the demo's: drawn in the mark's colour.
materials["fx_smoke_alpha"] = { id = 44, texture_technique = 60, diffuse_color = "FFFFFF", specular_color = "000000",
                                ambient_color = "000000", emissive_color = "000000", power = 0,
                                diffuse_map = { name = "Fx/lens", mipbias = 0, minfilter = 2, magfilter = 2,
                                                mipfilter = 0 } }
fx["mark"] = { id = "mark", type = "defect", texture = "Fx/lens", LifeTime = "30", SpawnTime = "0", size = "6",
               color = "FFFF0000", color2 = "FFFF0000" }

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    gunsSetUp({ defectFx = "mark" }, "range")
    gunsStats("target", { shield = { 0, 0 }, armor = { 100000, 100000 }, durability = { 100000, 100000 } })
    engine_CameraSetPos(-120, 16, 0)
  elseif frames == 2 then
    gunsMount()
    local r = tonumber(engine_GetVar("obj.target.radius")) or 0
    print((r > 100 and "ok" or "FAILED") .. " the target's radius is above 100: " .. r)
  elseif frames == 8 then
    gunsFire()
    print("fired")
  elseif frames == 10 then
    gunsStop()
  elseif frames == 45 then
    print("ok done")
    quit()
  end
end
