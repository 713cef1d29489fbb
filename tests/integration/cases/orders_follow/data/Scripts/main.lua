-- Two ships in the planet system: an order to fly to the leader's point
-- closes their range, a stop
-- holds it, a teleport puts the follower on a universal helper, and a range
-- to a deleted ship is a script error naming the function.
dofile("Scripts/testlib.lua")
dofile("Scripts/objectslib.lua")

local frames = 0
local r0, rStop, stopFrame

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
    engine_PhCommand("wing", "goToPoint", "", "0", "0", "0")
  elseif frames > 5 and not stopFrame and range() < r0 - 20 then
    print("ok the order to the leader's point closes the range")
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
