-- DESKTOP PLAYVIDEO into the control "VideoPlayer": with subtitles on the
-- subtitle call gets the file name as a string, whatever it holds; the clip
-- (half a second) plays to its end, where its end text runs, and STOPVIDEO
-- stops the subtitles.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

calls = {}
iSubtitles = {
  Start = function(file) calls[#calls + 1] = "start[" .. file .. "]" end,
  Stop = function() calls[#calls + 1] = "stop" end,
}

function beh_Init()
  addControl("desktop->VideoPlayer", "TVideoNode", {})
end

local started = false
function obj_Tick()
  if not started then
    started = true
    engine_Serv("DESKTOP", "PLAYVIDEO", [[clips/it's "a") print("injected") --.ogv]], "calls[#calls + 1] = 'ended'")
  elseif calls[#calls] == "ended" then
    engine_Serv("DESKTOP", "STOPVIDEO")
    print("video " .. table.concat(calls, " "))
    quit()
  end
end
