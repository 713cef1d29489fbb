
-- Appended to the demo's main.lua by the run: the world comes as the
-- campaign's part "alpha", and the opening shots run under subtitles that
-- go away with the last shot.
local demoTick = obj_Tick
local demoCallback = camera.callback
local ticks, ended, endedAt, checked = 0, 0, nil, {}
local function shown()
  local panel = get_hex("subtitlesPanel")
  return getfast_visible(panel) == 1, getfast_text(get_hex("subtitlesText"))
end
local function once(key, ok, text, detail)
  if checked[key] then return end
  checked[key] = true
  print((ok and "ok " or "FAILED ") .. text .. (ok and "" or " " .. tostring(detail)))
end
function camera.callback()
  ended = ended + 1
  endedAt = ticks
  demoCallback()
  local visible, text = shown()
  if ended == 1 then
    once("second", visible and text:find("Red patrol", 1, true) ~= nil, "the second shot's subtitle shows", text)
  end
end
function obj_Tick(ms)
  demoTick(ms)
  ticks = ticks + 1
  if ticks == 1 then
    local part = engine_Execute("parts", "getCurPartId")
    once("part", engine_IsVar("obj.playership1") == 1 and engine_GetVar("parts.alpha.sceneId") == "alpha"
         and part == "alpha", "the world is the campaign part alpha", part)
    if not demo_opening_shot then
      local visible = shown()
      once("before", not visible, "no subtitles before the shot")
    end
  end
  if demo_opening_shot and not checked.first then
    local visible, text = shown()
    once("first", visible and text:find("Outpost Alpha", 1, true) ~= nil, "the first shot's subtitle shows", text)
  end
  if ended == 2 and ticks == endedAt + 5 then
    local visible, text = shown()
    once("after", not visible and text == "" and iSubtitles.text == "", "the subtitles are gone after the shots", text)
    engine_Serv("GAME", "QUIT")
  end
  if ticks > 400 then
    print("FAILED the shots did not end")
    engine_Serv("GAME", "QUIT")
  end
end
