
-- Appended to the demo's main.lua by the run: the regime, cockpit and hit
-- keys' actions, read back from the ship and the label.
local demoTick = obj_Tick
-- The red pair's bursts at the blue wingmen, who fly beside the player's
-- ship, strike it now and then and start the regenerator; where those
-- strays land moves with every draw of the seeded generator taken before
-- them (each sound template takes one at load), so one could fall between
-- F7 and its reading. The run checks the regimes: the red triggers stay
-- unpulled.
function DemoGunsTick() end
local ticks, hitAt, cockpitAt, labelled = 0, nil, nil, nil
local ship = "obj.playership1"
local function num(path) return tonumber(engine_GetVar(path)) end
local function label() return getfast_text(get_hex("regimeText")) or "" end
function obj_Tick(ms)
  demoTick(ms)
  -- The world comes with the campaign's second part, after the opening
  -- cut-scene.
  if not demo_world then return end
  ticks = ticks + 1
  if ticks >= 40 and not labelled and num(ship .. ".param.shield.cur") == 100 and num("items.player_regen.used") == 0 then
    labelled = ticks
    DemoRegimesLabel()
    local text = label()
    check(string.find(text, "Shield 100/100", 1, true) ~= nil and string.find(text, "Regime normal", 1, true) ~= nil,
          "the label shows the full shield")
    if not string.find(text, "Shield 100/100", 1, true) then print("label: " .. text) end
    DemoSetRegime("TPlayerShipDefenceRegime")
  elseif labelled and ticks == labelled + 1 then
    check(num(ship .. ".param.shield.speed") == 2, "F7: defence doubles the shield's regeneration")
    local before = num(ship .. ".param.shield.cur")
    DemoShieldHit()
    check(num(ship .. ".param.shield.cur") == before - 15, "F9: the hit took 15 shield points (50 % and 50 %)")
    hitAt = ticks
  elseif hitAt and ticks > hitAt and num(ship .. ".param.shield.cur") == 100 and num("items.player_regen.used") == 0 then
    hitAt = nil
    check(num(ship .. ".param.shield.speed") == 2, "the regenerator refilled the shield and stopped")
    DemoCockpitToggle()
    check(num("items.player_cabin.used") == 1, "F8: in the cockpit")
    cockpitAt = ticks
  elseif cockpitAt and ticks == cockpitAt + 10 then
    DemoCockpitToggle()
    check(num("items.player_cabin.used") == 0, "F8: outside again")
    DemoSetRegime("TPlayerShipAttackRegime")
    DemoRegimesLabel()
    check(string.find(label(), "Regime attack", 1, true) ~= nil, "F6: attack")
    DemoSetRegime("TPlayerShipBaseRegime")
    DemoRegimesLabel()
    check(string.find(label(), "Regime normal", 1, true) ~= nil, "F5: normal")
    engine_Serv("GAME", "QUIT")
  elseif ticks > 2000 then
    print("FAILED stuck")
    engine_Serv("GAME", "QUIT")
  end
end
function check(cond, what) print((cond and "ok " or "FAILED ") .. what) end
