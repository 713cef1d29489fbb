-- The HUD's gauges on the right of the screen: the lamp array with its 35
-- lamps (a grid of small coloured lamps, each named after its type), the
-- frag counter, the wingman panel with the five orders and their recharge
-- bars (keys 1 to 5; the bars move while the interface is in flight mode),
-- and a bar and a percentage on the player's shield.
-- The lamps first run the array's test light once through, then the demo
-- lights some of them by itself.

local lampTypes = {
  "itApproach", "itShieldOff", "itShieldOffPermanent", "itShieldDismount", "itArmorOff",
  "itArmorOffPermanent", "itArmorDismount", "itFire", "itCriticalDamageValue", "itAutopilot",
  "itMessage", "itDefendMode", "itAttackMode", "itHeatMode", "itFreezeMode",
  "itNormalizeMode", "itStealthMode", "itBerserkMode", "itIsDetected", "itImpact",
  "itMissileApproach", "itMissileDestroy", "itMineField", "itCriticalDamage", "itRepair",
  "itFreez", "itSafety", "itOnAim", "itOnGunning", "itNewMission",
  "itMissionComplete", "itMissionFailed", "itProtectWarning", "itFormation", "itCheckFormation",
}
-- Warnings red, regimes blue, missions green, the rest amber.
local function lampColour(i)
  if i <= 9 or (i >= 19 and i <= 24) or i == 28 or i == 29 then return "FFE03020" end
  if i >= 12 and i <= 19 then return "FF3080F0" end
  if i >= 30 and i <= 32 then return "FF30E060" end
  return "FFF0B020"
end

engine_Desktop("update", "IndicatorArray", "LEFT", "624", "TOP", "478")
for i, t in ipairs(lampTypes) do
  local col, row = (i - 1) % 5, math.floor((i - 1) / 5)
  addControl("IndicatorArray->" .. t, "TMegaButton",
             { LEFT = col * 32, TOP = row * 18, WIDTH = 28, HEIGHT = 14, COLOR = lampColour(i),
               FRAMECOLOR = "FF101010", VISIBLE = 0 })
end
engine_Desktop("IndicatorArray::INIT")
-- How long the lamps the demo lights stay on by themselves.
for t, ms in pairs({ itMessage = 2000, itImpact = 1500, itOnAim = 3000, itNewMission = 4000 }) do
  engine_Desktop("update", "IndicatorArray", "ACTIVEINDICATOR", t, "AUTOOFFTIME", tostring(ms))
end

addControl("desktop->FragCounter", "TFragCounterNode",
           { LEFT = 184, TOP = 24, WIDTH = 44, HEIGHT = 26, TEXTWIDTH = 44, TEXTHEIGHT = 26,
             FONTSIZE = 22, TEXTCOLOR = "FFF04040", TEXTALIGN = "LEFT" })
addHeading("desktop->FragHeading", 184, 8, 44, "KILLS")

-- The wingman panel: hud.lua made it; its labels and bars are bound at
-- Upload by their names.
engine_Desktop("update", "CommandPanel", "LEFT", "16", "TOP", "26", "WIDTH", "160", "HEIGHT", "100",
               "COLOR", "A0102030", "FRAMECOLOR", "80C0E0", "BARMAXWIDTH", "60",
               "TEXTENABLECOLOR", "FF80FF80", "TEXTDISABLECOLOR", "FF808080", "BARCOLOR", "FF40A0FF")
addHeading("desktop->WingHeading", 16, 8, 160, "WING ORDERS")
local orderNames = { attackMyTarget = "1 target", attackMyAttacker = "2 attacker", rocketShot = "3 rockets",
                     guardMe = "4 guard", escape = "5 escape" }
for i, order in ipairs({ "attackMyTarget", "attackMyAttacker", "rocketShot", "guardMe", "escape" }) do
  local top = 6 + (i - 1) * 18
  addControl("CommandPanel->Command_" .. order, "TMegaButton",
             { LEFT = 6, TOP = top, WIDTH = 90, HEIGHT = 16, TEXTWIDTH = 90, TEXTHEIGHT = 16, FONTSIZE = 11,
               TEXTCOLOR = "FF80FF80", TEXT = orderNames[order] })
  addControl("CommandPanel->Command_" .. order .. "_bar", "TMegaButton",
             { LEFT = 96, TOP = top + 4, WIDTH = 0, HEIGHT = 8, COLOR = "FF40A0FF" })
end

-- The shield bar and percentage, once the player's ship flies (the chase
-- view is on: Scripts/game/flight.lua).
local function shieldGauges(handle)
  addControl("desktop->ShieldBar", "TAHObjParamBar",
             { LEFT = 792, TOP = 524, WIDTH = 150, HEIGHT = 8,
               DCOLOR1_100 = "FF40A0FF", DCOLOR1_50 = "FFF0B020", DCOLOR1_25 = "FFE03020",
               DCOLOR2_100 = "60203040", DCOLOR2_50 = "60203040", DCOLOR2_25 = "60203040" })
  addControl("ShieldBar->Bar_1", "TMegaButton", {})
  addControl("ShieldBar->Bar_2", "TMegaButton", {})
  engine_Desktop("update", "ShieldBar", "OBJPOINTER", handle, "PARAMID", "shield")
  addControl("desktop->ShieldPercent", "TGamePropertyNode",
             { LEFT = 948, TOP = 518, WIDTH = 60, HEIGHT = 20, TEXTWIDTH = 60, TEXTHEIGHT = 20, FONTSIZE = 13,
               TEXTCOLOR = "FF40A0FF", VISUALMODE = "PERCENT", PARAMID = "shield" })
  engine_Desktop("update", "ShieldPercent", "OBJPOINTER", handle)
end

local function lamp(name, on)
  engine_Desktop("update", "IndicatorArray", "ACTIVEINDICATOR", name)
  engine_Desktop(on and "IndicatorArray::TURNON" or "IndicatorArray::TURNOFF")
end

-- Called every tick with its ms: the test light for the first 18 seconds,
-- then a few lamps the demo lights by itself.
local gaugesMs, gaugesShip, nextBlink = 0, false, 20000
function DemoGaugesTick(ms)
  if gaugesMs == 0 then engine_Desktop("IndicatorArray::TESTON") end
  gaugesMs = gaugesMs + ms
  -- By handle: a ship made again after a loss gets the gauges again.
  if demo_flight_view == true and gaugesShip ~= engine_GetVar("obj.playership1.hex") then
    gaugesShip = engine_GetVar("obj.playership1.hex")
    shieldGauges(engine_GetHex("obj.playership1"))
  end
  if gaugesMs >= 18000 and gaugesMs - ms < 18000 then
    engine_Desktop("IndicatorArray::TESTOFF")
    engine_Serv("INTERFACE", "RESETINDICATORS")
    lamp("itFormation", true)
    lamp("itNewMission", true)
  end
  if gaugesMs >= nextBlink then
    nextBlink = nextBlink + 7000
    lamp("itMessage", true)
    lamp("itOnAim", true)
  end
end
