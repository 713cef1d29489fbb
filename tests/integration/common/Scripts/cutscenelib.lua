-- The cut-scene runs: two upright bodies, A at the gate (the origin) and B
-- 300 further along +x, and the keys of the camera player's cinematic point.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

function makeA()
  loadSystem()
  makeObject("A", { spacemodel = "fighter", max_name = "gate" })
end

-- B at a helper 300 along A's forward axis.
function makeB()
  engine_AddEncounterHelper(engine_GetVar("obj.A.hex"), "bpoint", 300)
  makeObject("B", { spacemodel = "fighter", max_name = "bpoint" })
end

local task = "cameraPlayer.doTask"
function taskText(key, value)
  engine_AddVar(task, key, "TGameObjectStringParam")
  engine_SetVar(task .. "." .. key, value)
end
function taskFloat(key, value)
  engine_AddVar(task, key, "TGameObjectSubParam")
  engine_SetVar(task .. "." .. key, tostring(value))
end
function taskVector(key, x, y, z)
  engine_AddVar(task, key, "TGameObjectVectorParam")
  engine_SetVar(task .. "." .. key .. ".x", tostring(x))
  engine_SetVar(task .. "." .. key .. ".y", tostring(y))
  engine_SetVar(task .. "." .. key .. ".z", tostring(z))
end
function taskNames(key, names)
  engine_AddVar(task, key, "TBaseGameObjectList")
  for i, name in ipairs(names) do
    engine_AddVar(task .. "." .. key, "n" .. i, "TGameObjectStringParam")
    engine_SetVar(task .. "." .. key .. ".n" .. i, name)
  end
end

-- The near keys: from 100 behind the near unit to 50 above it.
function nearKeys()
  taskText("near_basis", "none")
  taskVector("near_from", -1, 0, 0)
  taskFloat("near_from_dist", 100)
  taskVector("near_to", 0, 0, 1)
  taskFloat("near_to_dist", 50)
end

-- A far-near lock on A looking at B for 2 s (type replaceable).
function farNearLock(type)
  taskText("cinematic_type", type or "far_near_lock")
  taskNames("near_objs", { "A" })
  taskText("far_obj", "B")
  nearKeys()
  taskText("far_basis", "none")
  taskFloat("far_from", 0)
  taskFloat("far_to", 0)
  taskFloat("far_angle", 0)
  taskFloat("velocity", 0)
  taskFloat("animation_time", 2)
end

function eye()
  local x, y, z = engine_CameraGetPos()
  return x, y, z
end

function near(x, y, z, wx, wy, wz)
  return math.abs(x - wx) <= 1 and math.abs(y - wy) <= 1 and math.abs(z - wz) <= 1
end
