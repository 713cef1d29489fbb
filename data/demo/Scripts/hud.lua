-- The HUD screen: the controls the engine binds by name once the screens
-- are built. They have no size yet, so they draw nothing and take no
-- clicks; each gets its looks with its widget. Loading this file builds
-- the screen.
local function control(name, class, parent)
  engine_Desktop("insert", name, parent or "desktop", "", class)
end

control("CommandPanel", "TCommandPanel")
control("spaceAH", "TAHLayer")
-- The tactical map's picture lies under the map and its marks.
control("TacticMap", "TImageNode")
control("Map", "TMap")
control("IndicatorArray", "TIndicator")
control("FOVVariator", "TVarFOV")
control("Radar", "TRadar")
control("CountdownTimer", "TGameTimer")
-- The mission timer puts itself at (15, 400) of its parent: its layer moves it
-- to the top of the screen, between the lists and the map.
control("TimerLayer", "TMegaButton")
control("GameTimer", "TGameTimer", "TimerLayer")
-- The mouse cursor: image 0 the pointer, image 1 the one at the screen
-- centre in flight. The layer is drawn over everything else.
control("CursorLayer", "TMegaButton")
control("CursorArrow", "TMegaButton", "CursorLayer")
control("CursorCentre", "TMegaButton", "CursorLayer")
-- The flight sequencer's layer and its seven elements, bound by CURSOR INIT.
control("SequencerLayer", "TMegaButton")
for i = 1, 7 do control("Sequencer_" .. i, "TMegaButton", "SequencerLayer") end
-- The cockpit read-out: the parameters panel, the speed and energy gauges,
-- the temperature bar and the target panel (Scripts/game/cockpit.lua gives
-- them their looks).
-- The speed read-outs ride their curve at a fixed x: a layer without a size
-- moves them left of the speed gauge, clear of the energy read-outs.
control("SpeedReadouts", "TMegaButton")
for _, name in ipairs({"MaxSpeed", "MinSpeed", "P_SpeedValue", "cur_MaxSpeed"}) do
  control(name, "TMegaButton", "SpeedReadouts")
end
for _, name in ipairs({"Deflection", "bar_Energy", "panel_Energy", "MaxEnergy", "MinEnergy", "bar_Speed",
                       "point_Speed", "MachSpeedIcon",
                       "bar_Temperature", "point_MaxSpeed", "itCriticalDamageValue",
                       "P_PowerValue", "Overheat", "ForsageTransporant"}) do
  control(name, "TMegaButton")
end
control("RocketLockAnimPointer", "TMovingNode")
control("ParametersPanel", "TMegaButton")
for _, name in ipairs({"p_back_icon", "sp_icon", "ap_icon", "dp_icon", "sp_label", "ap_label", "dp_label"}) do
  control(name, "TMegaButton", "ParametersPanel")
end
for _, name in ipairs({"sp_bar", "ap_bar", "dp_bar"}) do
  control(name, "TActiveHelperBar", "ParametersPanel")
  control("Bar_1", "TMegaButton", name)
  control("Bar_2", "TMegaButton", name)
end
control("TargetPanel", "TMegaButton")
control("TargetViewport", "TViewportNode", "TargetPanel")
for _, name in ipairs({"EnemyShipInfo", "TargetAnimationPanel", "ShipName", "SpeedValue", "RangeValue",
                       "KillMessage"}) do
  control(name, "TMegaButton", "TargetPanel")
end
for _, name in ipairs({"TargetDurabilityBar", "TargetArmorBar", "TargetShieldBar"}) do
  control(name, "TAHObjParamBar", "TargetPanel")
  control("Bar_1", "TMegaButton", name)
  control("Bar_2", "TMegaButton", name)
end

-- The gun panel: five gun and five rocket places with their reload bars,
-- and the two style buttons whose colours the places take.
for i = 0, 4 do
  control("Gun_" .. i, "TMegaButton")
  control("Gun_Bar_" .. i, "TMegaButton", "Gun_" .. i)
  control("Rocket_" .. i, "TMegaButton")
  control("Rocket_Bar_" .. i, "TMegaButton", "Rocket_" .. i)
end
control("dataWeaponOn", "TMegaButton")
control("dataWeaponOff", "TMegaButton")

-- The cursor's position after every move, in interface pixels.
iCursor = iCursor or { x = 511, y = 383 }
iCursor.SetPos = iCursor.SetPos or function(x, y)
  iCursor.x, iCursor.y = x, y
end
