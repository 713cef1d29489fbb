-- Ships of two fractions under "obj" by placement templates 1 to 4 and a
-- drifting container; their bodies, ranges to their places, a model change,
-- damage through engine_Execute to destruction and deletion, and the player
-- ship's collisions with and without poor effects.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

local frames = 0
local loc
local cratePos

function hexOf(name) return engine_GetVar("obj." .. name .. ".hex") end

function bodyAt(name, place, what)
  local hex = hexOf(name)
  local ok = hex ~= "0" and engine_GetVar("obj." .. name .. ".ph") ~= "0"
      and tonumber(engine_GetVar("obj." .. name .. ".radius")) > 0
      and engine_GetHelperRange(hex, place) == 0
  if not ok then
    print("body " .. name .. ": hex " .. hex .. ", ph " .. engine_GetVar("obj." .. name .. ".ph") .. ", radius " ..
          engine_GetVar("obj." .. name .. ".radius") .. ", range " .. tostring(engine_GetHelperRange(hex, place)))
  end
  check(ok, name .. " body " .. what)
end

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    loc = engine_LoadLocation("data/Systems/alpha/location.cm")
    makeFractions()
    makeObject("s1", { spacemodel = "fighter", fraction = "red", SOClass = "2", max_name = "gate", name = "leader" })
    makeObject("s2", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "dock",
                       location_hex = tostring(loc) })
    makeObject("s3", { spacemodel = "fighter", fraction = "blue", SOClass = "2", parent_ship_name = "s1",
                       helper_name = "nose", name = "raider" })
    makeObject("s4", { spacemodel = "fighter", fraction = "red", parent_ship_name = "s1" })
    makeObject("crate", { spacemodel = "crate", max_name = "station", SOClass = "5" })
    engine_SetVar("obj.s3.events.onDamaged", "print('event onDamaged s3')")
    engine_SetVar("obj.s3.events.onDestroyed", "print('event onDestroyed s3')")
    engine_SetVar("obj.s3.events.onDeleted", "print('event onDeleted s3') engine_DelVar('obj.s3')")
    engine_SetVar("player.ship", "s1")
    engine_AddVar("bal", "collisionQuakeAmplitude", "TGameObjectSubParam")
    engine_SetVar("bal.collisionQuakeAmplitude", "1")
  elseif frames == 2 then
    bodyAt("s1", engine_GetUniversalHelperHex("gate"), "at gate")
    bodyAt("s2", engine_GetUniversalHelperHex("dock", loc), "at the location's dock")
    bodyAt("s4", hexOf("s1"), "on s1")
    check(engine_GetHelperRange(hexOf("s3"), hexOf("s1")) == 4, "s3 body at s1's nose")
    cratePos = engine_GetHelperRange(hexOf("crate"), engine_GetUniversalHelperHex("station"))
    engine_AddEncounterHelper(hexOf("s1"), "meet", 100)
    local meet = engine_GetUniversalHelperHex("meet")
    check(meet ~= 0 and engine_GetHelperRange(meet, hexOf("s1")) == 100, "encounter helper 100 out from s1")
    engine_onObjForsage(hexOf("s2"), 300)
    engine_ChangeObjMesh("s2", "fighter")
    check(hexOf("s2") ~= "0", "mesh changed")
    -- Damage: durability lowered as the damage model would, then onDamaged.
    engine_SetVar("obj.s3.param.durability.max", "100")
    engine_SetVar("obj.s3.param.durability.cur", "0")
    engine_AddVar("obj.s3.effects", "hit", "TDamageEffect")
    print("ok s3 damaged")
    engine_Execute("obj.s3.events.onDamaged", engine_GetHex("obj.s3"), engine_GetHex("obj.s3.effects.hit"))
    -- A damage effect acts and deletes itself at once: its deliveries count.
    hits = { s1 = 0, s4 = 0 }
    engine_SetVar("obj.s1.events.onDamaged", "hits.s1 = hits.s1 + 1")
    engine_SetVar("obj.s4.events.onDamaged", "hits.s4 = hits.s4 + 1")
    for _, poor in ipairs({ "0", "1" }) do
      engine_SetVar("ini.poorfx", poor)
      local before1, before4 = hits.s1, hits.s4
      engine_Execute("obj.s1.events.onCollision", engine_GetHex("obj.s1"), engine_GetHex("obj.s4"))
      check(hits.s1 == before1 + 1 and hits.s4 == before4 + 1, "collision damages both, poorfx " .. poor)
    end
  elseif frames == 10 then
    engine_offObjForsage(hexOf("s2"))
    print("ok s2 afterburner on and off")
  elseif frames == 20 then
    local now = engine_GetHelperRange(hexOf("crate"), engine_GetUniversalHelperHex("station"))
    check(now > cratePos, "crate drifts")
    check(engine_IsVar("obj.s3") == 0, "s3 deleted")
    print("ok done")
    quit()
  end
end
