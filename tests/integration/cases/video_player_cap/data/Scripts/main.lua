-- The frame-time cap while a clip plays: frames of 100 ms over a "maxlag" of
-- 50 (local.ini). Capped, the game's clock moves 50 ms a frame, so obj_Tick
-- (every 100 ms of game time) comes every second frame; while the clip
-- plays the cap is off and it comes every frame; after the clip's end the
-- cap is on again. A ticked node counts the frames.
dofile("Scripts/video_player.lua")

frames = 0
local base = beh_Init
function beh_Init()
  base()
  addControl("desktop->counter", "TMegaButton", { TICKED = 1, ONTICK = "frames = frames + 1" })
end

phase = "before"
local last, ticks = 0, 0
local gaps = { before = {}, playing = {}, after = {} }
function obj_Tick()
  ticks = ticks + 1
  local list = gaps[phase]
  list[#list + 1] = tostring(frames - last)
  last = frames
  if ticks == 1 then
    StartWorld()
  elseif ticks == 4 then
    engine_Serv("DESKTOP", "PLAYVIDEO", "green", "phase = 'after'")
    phase = "playing"
  elseif #gaps.after >= 6 or ticks == 200 then
    print("gaps before " .. table.concat(gaps.before, " ", 2) .. " playing " .. table.concat(gaps.playing, " ") ..
          " after " .. table.concat(gaps.after, " "))
    quit()
  end
end
