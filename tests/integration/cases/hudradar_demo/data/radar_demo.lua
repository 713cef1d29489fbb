
-- Appended to the demo's main.lua by the run: the ships on the radar and
-- the map, and the radar turning with the view: once the flyby (the F key)
-- has swung the camera round the gate, the still container's mark stands
-- elsewhere (check_turn.sh compares the two tree dumps).
local function check(cond, what) print((cond and "ok " or "FAILED ") .. what) end
local function quit() engine_Serv("GAME", "QUIT") end
local demoTick = obj_Tick
local ticks, eye = 0, nil
function obj_Tick(ms)
  demoTick(ms)
  -- The world comes with the campaign's second part, after the opening
  -- cut-scene.
  if not demo_world then return end
  ticks = ticks + 1
  if ticks == 60 then
    check(get_visible("RadarMarker_red1") == 1, "red1 on the radar")
    check(get_visible("RadarMarker_blue1") == 1, "blue1 on the radar")
    check(get_visible("RadarMarker_crate1") == 1, "the container on the radar")
    check(get_visible("map_playership1") == 1 and get_visible("map_red1") == 1, "the ships on the map")
    eye = { engine_CameraGetPos() }
    engine_Serv("DESKTOP", "PRINTTREE", "ALL")
    iGame.ParseCheatCode("F")
  elseif ticks == 80 then
    local now = { engine_CameraGetPos() }
    check(now[1] ~= eye[1] or now[2] ~= eye[2], "the camera flies round the gate")
    engine_Serv("DESKTOP", "PRINTTREE", "PAINT")
    print("ok done")
    quit()
  end
end
