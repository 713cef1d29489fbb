-- The first campaign part loads the planet system and both locations; the
-- player's ship stands at "mission:start"; one location unloads.
dofile("Scripts/scenelib.lua")

local frames = 0
function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    makeFractions()
    makeCampaign()
    check(engine_Execute("parts", "getNextPartId") == "p1", "first part p1")
    engine_Execute("parts", "loadPart", "p1")
    check(engine_Execute("parts", "getCurPartId") == "p1", "current part p1")
  elseif frames == 3 then
    check(has("w1") and has("w2") and engine_GetVar("obj.w1.location") == "a", "a's ships w1 w2")
    check(engine_GetVar("obj.gateway.location") == "b", "b's trigger")
    check(table.concat(started, ",") == "a,b", "both started")
    local b = tonumber(engine_GetVar("scene.sys.locations.b.hex"))
    local start = engine_GetUniversalHelperHex("mission:start", b)
    local range = engine_GetHelperRange(engine_GetVar("obj.pship.hex"), start)
    check(start ~= 0 and range < 0.01, "ship at mission:start")
    engine_SetVar("obj.pship.location", "a")
    engine_Execute("scene.sys.locations.a.unload")
  elseif frames == 5 then
    check(not has("w1") and not has("w2"), "a's ships gone")
    check(engine_GetVar("player.ship") == "pship", "ship kept")
    local nextId = engine_Execute("parts", "getNextPartId")
    check(nextId == "p2", "next part p2")
    engine_SetVar("player.curPartId", nextId)
    print("done")
    quit()
  end
end
