-- The demo's looks for the HUD controls (data/demo/Scripts/hud.lua builds
-- them without a size): the cursor's images, a hand for buttons, and the
-- mission timer's line. Loaded after the HUD screen; later HUD widgets add
-- their looks here.
engine_Desktop("update", "CursorArrow", "WIDTH", "10", "HEIGHT", "14", "COLOR", "F0F0F0", "FRAMECOLOR", "202020")
engine_Desktop("update", "CursorCentre", "WIDTH", "12", "HEIGHT", "12", "COLOR", "80FFFFFF")
engine_Desktop("insert", "CursorHand", "CursorLayer", "", "TMegaButton")
engine_Desktop("update", "CursorHand", "WIDTH", "14", "HEIGHT", "14", "COLOR", "40E060", "FRAMECOLOR", "104020")
-- At the top between the lists and the map (its layer in Scripts/hud.lua),
-- under its heading.
engine_Desktop("update", "TimerLayer", "LEFT", "605", "TOP", "-376")
engine_Desktop("update", "GameTimer", "WIDTH", "120", "HEIGHT", "24",
               "TEXTWIDTH", "120", "TEXTHEIGHT", "24", "FONTSIZE", "18", "TEXTCOLOR", "FFE0C040")
addHeading("desktop->GameTimerHeading", 620, 8, 120, "MISSION TIME")

-- Once the desktop has bound its controls (the first tick): the mission
-- timer starts counting from 0.
function DemoHudStart()
  engine_Serv("MISSIONTIMER", "SET", "0")
end

-- The cursor turns into the hand over a control, and back when it leaves.
function DemoHandOver(name)
  engine_Desktop("update", name, "ONMOUSEOVER", "engine_Serv('CURSOR', 'CHANGE', 'CursorHand')",
                 "ONMOUSEOUT", "engine_Serv('CURSOR', 'CHANGE', 'CursorArrow')")
end
