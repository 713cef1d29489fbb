-- A damaged ship smokes, its destruction shows a burst half a second late
-- and leaves a wreck that drifts for two seconds and is then deleted.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

fx["smoke"] = { id = "smoke", type = "burst", numParticles = "4", vmax = "5", vmin = "1", MaxSize = "2", MinSize = "1",
                MaxLifeTime = "30", MinLifeTime = "30", particleID = "spark", color = "FF808080", friction = "0" }
fx["boom"] = { id = "boom", type = "burst", numParticles = "8", vmax = "20", vmin = "5", MaxSize = "3", MinSize = "1",
               MaxLifeTime = "0.5", MinLifeTime = "0.3", particleID = "spark", color = "FFFFA040", friction = "0" }

local realPhCommand = engine_PhCommand
function engine_PhCommand(a, b, c)
  print("phc " .. tostring(a) .. "," .. tostring(b) .. "," .. tostring(c))
  if b == "startFluctuation" then wreckName = a end
  return realPhCommand(a, b, c)
end

frames = 0
local fired, destroyedAt, wreckAt = false, nil, nil

function num(path) return tonumber(engine_GetVar(path)) end
local function set(path, fields)
  for k, v in pairs(fields) do engine_SetVar(path .. "." .. k, v) end
end

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    gunsSetUp()
    engine_SetVar("obj.target.events.onDestroyed", "print('destroyed target')")
    engine_AddVar("obj.target.damageFx", "smoke", "TGameObjectDamageFxLink")
    set("obj.target.damageFx.smoke", { fx = "smoke", procent = "30" })
    engine_AddVar("mesh.fighter.destroyFx", "boom", "TDestroyFxLink")
    set("mesh.fighter.destroyFx.boom", { fx = "boom", time = "0.5" })
    engine_AddVar("mesh.fighter.destroyFx", "wreck", "TDestroyFxAbandonedLink")
    set("mesh.fighter.destroyFx.wreck", { time = "0.25", lifetime = "2", mesh = "crate" })
  elseif frames == 2 then
    gunsStats("target", { shield = { 0, 20 }, armor = { 5, 20 }, durability = { 1, 20 } })
    gunsMount()
  elseif frames == 4 then
    local link = engine_GetVar("obj.target.damageFx.smoke.fxLink")
    check(link ~= "0" and engine_GetVar(engine_GetPath(link) .. ".hex") ~= "0", "the target smokes")
    gunsFire()
    fired = true
  elseif fired and not destroyedAt and num("obj.target.isDestroyed") == 1 then
    gunsStop()
    destroyedAt = frames
  elseif wreckName and not wreckAt then
    wreckAt = frames
    check(engine_GetVar("obj." .. wreckName .. ".hex") ~= "0", "the wreck is built")
    engine_SetVar("obj." .. wreckName .. ".events.onDestroyed", "print('wreck destroyed at ' .. (frames - " .. wreckAt .. "))")
  elseif wreckAt and frames == wreckAt + 14 then
    check(engine_IsVar("obj." .. wreckName) == 1, "the wreck drifts for its lifetime")
  elseif wreckAt and frames == wreckAt + 24 then
    check(engine_IsVar("obj." .. wreckName) == 0, "the wreck is deleted after its lifetime")
    print("ok done")
    quit()
  elseif frames > 400 then
    print("FAILED the target was never destroyed")
    quit()
  end
end
