-- A screen built through addControl: patterns, the command forms, the tick
-- schedule, slf, the handle functions and the tree dump.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

ticks, slow, clicks = 0, 0, {}

function beh_Init()
  addControl("desktop->pat", "THotKeyNode",
             { Visible = 0, TickTime = 50, OnMouseClick = "clicks[#clicks + 1] = 'pattern:' .. slf" })
  addControl("desktop->win", "THotKeyNode", {})
  addControl("win->plain", "THotKeyNode", {})
  addControl("win->copy(pat)", "THotKeyNode", { OnMouseClick = "clicks[#clicks + 1] = 'own:' .. slf" })
  addControl("win->counter", "THotKeyNode", { OnTick = "onCounterTick()" })
  addControl("win->slow", "THotKeyNode", { TickTime = 50, OnTick = "slow = slow + 1" })
  addControl([[win->it's "q"]], "THotKeyNode", { OnTick = "quoteSlf = slf" })
  addControl("win->doomed", "THotKeyNode", {})

  check(get_visible("copy") == 0, "a copy takes its pattern's settings")
  engine_Desktop("copy::Visible", "1")
  check(get_visible("copy") == 1, "node::property")
  engine_Desktop("copy::OnMouseClick")
  engine_Desktop("INHERITED::OnMouseClick")
  check(clicks[1] == "own:copy" and clicks[2] == "pattern:copy", "node::method and INHERITED::method")
  engine_Desktop("delete", "doomed")

  local h = get_hex("plain")
  check(string.match(h, "^%$%x%x%x%x%x%x%x%x$") ~= nil, "get_hex gives $ and eight hex digits")
  check(getfast_visible(h) == 1, "getfast_visible")
  setfast_visible(h, 0)
  check(get_visible("plain") == 0, "setfast_visible hides")
  setfast_visible(h, 0.6)
  check(getfast_visible(h) == 1, "setfast_visible rounds")
end

function onCounterTick()
  ticks = ticks + 1
  if ticks == 20 then
    check(slow == 4, "TICKTIME 50 runs every fifth frame of 10 ms")
    check(quoteSlf == [[it's "q"]], "slf of a name with quotes")
    print("ticks " .. ticks .. " slow " .. slow)
    engine_Serv("DESKTOP", "PRINTTREE", "ALL")
    quit()
  end
end
