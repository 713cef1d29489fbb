-- A rocket's damage spreads from its point of impact to the ships within
-- its splash: the ship hit and a small ship beside it are hurt, the nearer
-- the more, and a small ship farther off is not.
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

-- The small ships: the plain model at a size of one.
demoShipMeshes.small = { ph_Type = "small", ph_MaxVelocity = "100", ph_AccelerateTime = "2", ph_MaxRotateVelocity = "90" }
demoShipModels.small = "small"
mesh.small = { adsubobjects = {} }

gunsWatchPhCommand()

frames = 0
local fired, hitAt = nil, nil
local layers = { shield = { 20, 20 }, armor = { 20, 20 }, durability = { 20, 20 }, defencefactor = { 100, 100 } }

function num(path) return tonumber(engine_GetVar(path)) end
function range(a, b) return engine_PhRange(engine_GetVar("obj." .. a .. ".hex"), engine_GetVar("obj." .. b .. ".hex")) end

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    gunsSetUp({ bulletType = "TGameObjectRocket", spacemodel = "missile", lifetime = "20", helperId = "barrel" })
    engine_SetVar("items.gun.effects.gun.shots.s1.effects.hit.splash", "25")
    gunsMissileMesh("missile", "100")
  elseif frames == 2 then
    gunsMount()
    makeObject("near", { spacemodel = "small", fraction = "blue", SOClass = "2", parent_ship_name = "target",
                         helper_name = "beside", name = "near" })
    makeObject("far", { spacemodel = "small", fraction = "blue", SOClass = "2", parent_ship_name = "target",
                        helper_name = "nose", name = "far" })
    for _, name in ipairs({ "near", "far" }) do gunsStats(name, layers) end
  elseif frames == 4 then
    gunsFireRocket()
    fired = frames
  elseif frames == 5 then
    gunsStop()
  elseif fired and not hitAt and num("obj.target.param.shield.cur") < 20 then
    hitAt = frames
    local shield = {}
    for _, name in ipairs({ "target", "near", "far", "shooter" }) do
      shield[name] = num("obj." .. name .. ".param.shield.cur")
      print(string.format("%s shield=%g range=%d", name, shield[name], range("target", name)))
    end
    check(shield.target == 10, "the ship hit takes the whole damage")
    check(shield.near > 10 and shield.near < 20, "the ship beside it takes a share")
    check(shield.far == 20, "the ship farther off is untouched")
    check(shield.shooter == 20, "the shooter is untouched")
    print("ok done")
    quit()
  elseif frames > 400 then
    print("FAILED the rocket never hit")
    quit()
  end
end
