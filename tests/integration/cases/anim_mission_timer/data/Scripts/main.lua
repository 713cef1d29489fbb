-- The mission timer set to 0 counts up with the frames: after 65 s it
-- reads 1:05, drawn in white in its line at left 15, top 400.
dofile("Scripts/testlib.lua")

function beh_Init()
  engine_Desktop("update", "GameTimer", "TEXTWIDTH", "100", "TEXTHEIGHT", "20", "FONTSIZE", "16",
                 "TEXTCOLOR", "FFFFFFFF")
end

local ms = 0
function obj_Tick(dt)
  -- The desktop binds its timers once the screens are built.
  if ms == 0 then engine_Serv("MISSIONTIMER", "SET", "0") end
  ms = ms + dt
  if ms >= 65500 and ms < 65600 then print("timer " .. getfast_text(get_hex("GameTimer"))) end
  if ms >= 66000 then quit() end
end
