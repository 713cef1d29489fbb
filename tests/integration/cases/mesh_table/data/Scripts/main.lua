-- The mesh table loads a model from the scripts on its first look-up and
-- never again; odd model names arrive as they are; patterns copy their
-- parent and bind their mesh with the first tick.
dofile("Scripts/testlib.lua")

weird = 'a"b]]c") hacked = 1 --'
mesh = {
  fighter = {
    name = "fighter_hull", path = "models/ships",
    cylinders = {
      { mesh = "cyl_a", name = "left", frequency = 2, type = "spin", onship_object = "hull" },
      { mesh = "cyl_b", name = "right", frequency = 3, type = "spin", onship_object = "hull" },
    },
    physic_params = { ph_MaxVelocity = 300, ph_AccelerateTime = 2, ph_Type = "fighter" },
  },
  station = { name = "station_core", path = "models/stations" },
}
mesh[weird] = { name = "odd_hull", path = "models/odd" }

calls = {}
-- Sets every value child of the node at path from the same key of t.
function mirror(path, t)
  local f = assert(loadstring("return " .. engine_GetTable(path)))
  for _, key in ipairs(f()) do
    local v = t[key]
    if v ~= nil and type(v) ~= "table" then engine_SetVar(path .. "." .. key, v) end
  end
end

function updateMeshToEngine(name)
  calls[table.getn(calls) + 1] = name
  print("updateMeshToEngine " .. string.format("%q", name))
  local m = mesh[name]
  if m == nil then return end
  engine_AddVar("mesh", name, "TGameMesh")
  local path = "mesh." .. name
  mirror(path, m)
  for i, c in ipairs(m.cylinders or {}) do
    engine_AddVar(path .. ".cylinders", "c" .. i)
    mirror(path .. ".cylinders.c" .. i, c)
  end
  if m.physic_params then mirror(path .. ".physic_params", m.physic_params) end
end

function names(path)
  local f = assert(loadstring("return " .. engine_GetTable(path)))
  return table.concat(f(), ",")
end

function beh_Init()
  check(engine_GetVar("mesh.fighter.name") == "fighter_hull", "first read of a mesh value")
  check(table.getn(calls) == 1, "the first read asked the scripts once")
  check(engine_GetVar("mesh.fighter.path") == "models/ships", "second read of a mesh value")
  check(table.getn(calls) == 1, "the second read did not ask again")
  check(engine_IsVar("mesh.ghost") == 0, "an unknown model")
  check(calls[2] == "ghost", "the unknown model was asked for")
  check(engine_GetVar("mesh." .. weird .. ".name") == "odd_hull", "an odd model name")
  check(calls[3] == weird, "the odd name arrived byte for byte")
  check(hacked == nil, "the odd name ran nothing")
  check(names("mesh.fighter.cylinders") == "c1,c2", "the list entries in order")
  check(names("mesh.fighter.cylinders.c1") == "mesh,name,frequency,type,onship_object", "an entry's children")
  check(engine_GetVar("mesh.fighter.cylinders.c2.mesh") == "cyl_b", "an entry's value")
  check(names("mesh.fighter.physic_params") == "ph_StaticRotate90Time,ph_StartMoveAngle,ph_MaxPitchAngle," ..
        "ph_MaxVelocity,ph_AccelerateTime,ph_RotateDistance,ph_RotateForceMultiply,ph_RotateFading," ..
        "ph_MaxRotateVelocity,ph_RollForceMultiply,ph_RollFading,ph_MaxRollAngle,ph_Type,ph_UseInFindWay",
        "the physics keys in order")
  check(tonumber(engine_GetVar("mesh.fighter.physic_params.ph_MaxVelocity")) == 300, "a physics value")
  check(string.find(names("mesh.fighter"), "^defectSizeMultiplier,BSPhereSubdivide,BSContainer,") ~= nil,
        "the record's children in order")

  engine_AddVar("spaceobj", "base", "TGameSpaceObjectPattern")
  engine_SetVar("spaceobj.base.parent", "default")
  engine_SetVar("spaceobj.base.spacemodel", "station")
  engine_AddVar("spaceobj.base", "armor", "TGameObjectIntParam")
  engine_SetVar("spaceobj.base.armor", "40")
  engine_AddVar("spaceobj", "derived", "TGameSpaceObjectPattern")
  engine_SetVar("spaceobj.derived.parent", "base")
  local before = names("obj")
  engine_SpawnVar("spaceobj.base", "obj", "copy")
  check(names("obj") == before and engine_IsVar("obj.copy") == 0, "a pattern spawns nothing")
  check(engine_GetVar("spaceobj.base.mesh") == "", "no mesh before the first tick")
end

function obj_Tick(ms)
  check(engine_GetVar("spaceobj.base.mesh") == "station", "the pattern's mesh")
  check(engine_GetVar("spaceobj.derived.mesh") == "station", "the derived pattern's mesh")
  check(engine_GetVar("spaceobj.derived.armor") == "40", "the copied value")
  check(engine_GetVar("spaceobj.derived.spacemodel") == "station", "the copied model")
  quit()
end
