-- The cockpit read-out's side of the flight scene: the sounds and modes it
-- calls, recorded; statusFlight() puts the desktop into game mode with the
-- 35 lamps of the lamp array and guns the gun controller knows.
dofile("Scripts/screenlib.lua")
i_sound = i_sound or {}
for _, k in ipairs({ "event_critical_damage", "event_collision", "event_incoming_missile", "event_mine_field",
                     "event_on_aim" }) do
  i_sound[k] = k
end
function play_ex(s) end
function showDistanceToRocket(s) print("rocket " .. s) end
iGame = iGame or {}
for _, n in ipairs({ "StealthModeOn", "StealthModeOff", "CorterModeOn", "CorterModeOff" }) do
  iGame[n] = function() print("iGame." .. n) end
end

statusLamps = {
  "itApproach", "itShieldOff", "itShieldOffPermanent", "itShieldDismount", "itArmorOff", "itArmorOffPermanent",
  "itArmorDismount", "itFire", "itCriticalDamageValue", "itAutopilot", "itMessage", "itDefendMode", "itAttackMode",
  "itHeatMode", "itFreezeMode", "itNormalizeMode", "itStealthMode", "itBerserkMode", "itIsDetected", "itImpact",
  "itMissileApproach", "itMissileDestroy", "itMineField", "itCriticalDamage", "itRepair", "itFreez", "itSafety",
  "itOnAim", "itOnGunning", "itNewMission", "itMissionComplete", "itMissionFailed", "itProtectWarning",
  "itFormation", "itCheckFormation",
}

function statusFlight()
  for _, slot in ipairs(demoPlayerGuns) do engine_SetVar("items.player_" .. slot .. ".bulletType", "2") end
  engine_Serv("DESKTOP", "MODE", "IMGAME")
  for _, name in ipairs(statusLamps) do
    addControl("IndicatorArray->" .. name, "TMegaButton", { VISIBLE = 0 })
  end
  engine_Desktop("IndicatorArray::INIT")
end

-- Properties of a control of the screen in one update (addControl leaves
-- a control that is there and updates it).
function statusSet(name, props) addControl("desktop->" .. name, "TMegaButton", props) end

function statusText(name) return getfast_text(get_hex(name)) end
