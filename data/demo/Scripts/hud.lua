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
control("GameTimer", "TGameTimer")
-- The mouse cursor: image 0 the pointer, image 1 the one at the screen
-- centre in flight. The layer is drawn over everything else.
control("CursorLayer", "TMegaButton")
control("CursorArrow", "TMegaButton", "CursorLayer")
control("CursorCentre", "TMegaButton", "CursorLayer")
-- The flight sequencer's layer and its seven elements, bound by CURSOR INIT.
control("SequencerLayer", "TMegaButton")
for i = 1, 7 do control("Sequencer_" .. i, "TMegaButton", "SequencerLayer") end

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
