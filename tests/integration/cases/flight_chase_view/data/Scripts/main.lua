-- The chase view of the flight scene: on the player's ship at rest at the
-- gate (the origin, facing +x) the eye sits 149 behind and 40 above it;
-- behind the drifting container it moves with the container.
dofile("Scripts/flightlib.lua")

local eye0, range0

function eye()
  local x, y, z = engine_CameraGetPos()
  return { x = x, y = y, z = z }
end

function crateRange()
  return engine_GetHelperRange(engine_GetVar("obj.crate.hex"), engine_GetUniversalHelperHex("station"))
end

local steps = {
  [1] = function() makeObject("crate", { spacemodel = "crate", max_name = "station", SOClass = "5" }) end,
  [20] = function()
    for _, slot in ipairs(demoPlayerGuns) do
      local item = "items.player_" .. slot
      check(tonumber(engine_GetVar(item .. ".hex")) ~= 0 and engine_GetVar(item .. ".status") == "1" and
            engine_GetVar(item .. ".parentShip") == engine_GetHex("obj.playership1"), "gun " .. slot .. " mounted")
    end
    local e = eye()
    check(e.x == -149 and e.y == 0 and e.z == 40, "the chase eye 149 behind and 40 above the ship at rest")
    engine_CameraSetHelperFromName("tail")
    chaseView("crate")
  end,
  [22] = function()
    eye0 = eye()
    range0 = crateRange()
  end,
  [180] = function()
    -- The container drifts straight off the station: the eye covers what
    -- its range grows by.
    local e = eye()
    local moved = math.sqrt((e.x - eye0.x) ^ 2 + (e.y - eye0.y) ^ 2 + (e.z - eye0.z) ^ 2)
    local drift = crateRange() - range0
    local ok = drift > 30 and math.abs(moved - drift) < 0.2 * drift
    if not ok then print("eye moved " .. moved .. ", the container " .. drift) end
    check(ok, "the eye moves with the drifting container")
    print("ok done")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
