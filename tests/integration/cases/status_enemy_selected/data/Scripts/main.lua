-- The target panel in flight: an enemy fighter selected through the
-- player's "selected" link shows EnemyShipInfo (a magenta panel here) with
-- the ship's name and its hull-to-hull range; its destruction shows
-- KillMessage; with nothing selected the animation face (cyan) is back.
-- TargetViewport shows the enemy's model (a "checker" hull here) over the
-- panel's green; check_shot.sh reads both screenshots.
dofile("Scripts/flightlib.lua")
dofile("Scripts/screenlib.lua")
dofile("Scripts/statuslib.lua")

local text = statusText

function beh_Init()
  engine_Desktop("update", "TargetPanel", "LEFT", "700", "TOP", "500")
  engine_Desktop("update", "EnemyShipInfo", "WIDTH", "100", "HEIGHT", "50", "COLOR", "FFFF00FF")
  engine_Desktop("update", "TargetAnimationPanel", "TOP", "60", "WIDTH", "100", "HEIGHT", "50", "COLOR", "FF00FFFF")
  -- The panel itself is the backdrop (green) the enemy's model is drawn over.
  engine_Desktop("update", "TargetPanel", "WIDTH", "300", "HEIGHT", "150", "COLOR", "FF008000")
  engine_Desktop("update", "TargetViewport", "LEFT", "150", "TOP", "20", "WIDTH", "120", "HEIGHT", "90")
end

local steps = {
  [20] = function()
    statusFlight()
    makeObject("enemy1", { spacemodel = "fighter", fraction = "red", SOClass = "2", max_name = "patrol",
                           name = "Raider" })
  end,
  [25] = function()
    engine_SetVar("player.selected", "enemy1")
  end,
  [40] = function()
    check(get_visible("EnemyShipInfo") == 1, "EnemyShipInfo shown")
    check(get_visible("TargetAnimationPanel") == 0, "the animation face hidden")
    check(text("ShipName") == "Raider", "ShipName reads Raider")
    local r = tonumber(text("RangeValue"))
    local want = engine_GetHelperRange(engine_GetVar("obj.enemy1.hex"), engine_GetVar("obj.playership1.hex"))
    print("range " .. tostring(r) .. " helper range " .. tostring(want))
    -- Hull to hull: not above the distance of the two centres.
    check(r ~= nil and r >= 0 and r <= tonumber(want), "RangeValue is a range")
  end,
  [46] = function()
    check(get_visible("KillMessage") == 0, "KillMessage hidden while the target lives")
    engine_Execute("obj.enemy1.events.onDestroyed")
  end,
  [47] = function()
    check(get_visible("KillMessage") == 1, "KillMessage shown once the target is destroyed")
    engine_SetVar("player.selected", "")
  end,
  [50] = function()
    check(get_visible("EnemyShipInfo") == 0, "EnemyShipInfo hidden without a target")
    print("ok done")
    quit()
  end,
}
for n = 2, 19 do steps[n] = DemoFlightTick end
flightScene(steps)
