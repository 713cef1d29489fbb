-- Two ships in the planet system: a follower inside the station band of a
-- resting leader holds it; sent beyond the band, a follow order closes
-- their range, a stop holds it, a teleport puts the follower on a universal
-- helper, and a range to a deleted ship is a script error naming the function.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

local frames = 0
local r0, rFollow, rStop, stopFrame, sent

function hexOf(name) return engine_GetVar("obj." .. name .. ".hex") end
function range() return engine_PhRange(hexOf("leader"), hexOf("wing")) end

function obj_Tick(ms)
  frames = frames + 1
  if frames == 1 then
    loadSystem()
    makeFractions()
    makeObject("leader", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "gate" })
    makeObject("wing", { spacemodel = "fighter", fraction = "blue", SOClass = "2", max_name = "patrol" })
  elseif frames == 5 then
    r0 = range()
    check(r0 > 50, "the ships start apart")
    engine_PhCommand("wing", "maneur", "", "follow", "leader", "10")
  elseif frames == 35 then
    local d = math.abs(range() - r0)
    if d > 1 then print("range moved by " .. d) end
    check(d <= 1, "inside the station band the follower holds")
    engine_PhCommand("wing", "goToPoint", "", "600", "0", "0")
    sent = true
  elseif sent and not rFollow and range() > 500 then
    rFollow = range()
    engine_PhCommand("wing", "maneur", "", "follow", "leader", "10")
  elseif rFollow and not stopFrame and range() < rFollow - 20 then
    print("ok the follow order closes the range")
    engine_PhCommand("wing", "stop")
    stopFrame = frames
  elseif stopFrame and frames == stopFrame + 250 then
    rStop = range()
  elseif stopFrame and frames == stopFrame + 300 then
    local d = math.abs(range() - rStop)
    if d > 1 then print("range moved by " .. d) end
    check(d <= 1, "stop holds the range")
    engine_PhCommand("wing", "teleport", "", engine_GetUniversalHelperHex("station"))
  elseif stopFrame and frames == stopFrame + 302 then
    check(engine_PhDotRangeHex(hexOf("wing"), engine_GetUniversalHelperHex("station")) == 0, "teleport: hex range 0")
    check(engine_PhDotRange("station", "wing") == 0, "teleport: helper range 0")
    gone = hexOf("wing")
    engine_DelVar("obj.wing")
  elseif stopFrame and frames == stopFrame + 310 then
    local ok, msg = pcall(engine_PhRange, gone, hexOf("leader"))
    check(not ok and string.find(tostring(msg), "engine_PhRange", 1, true) ~= nil, "the deleted ship's range fails naming the function")
    print("ok went on")
    quit()
  elseif frames > 2000 then
    print("FAILED timed out")
    quit()
  end
end
