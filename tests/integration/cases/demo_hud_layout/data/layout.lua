
-- Appended to the demo's main.lua by the run: once the world stands the HUD
-- goes into flight with the nearest enemy selected; a few seconds on, the
-- interface writes its tree, and this walks it: every visible text-bearing
-- node's screen rectangle against every other one, and every visible panel
-- against the aiming area round the screen centre. A player who cannot read
-- two labels printed into each other, or cannot see where he aims, sees it
-- here as a FAILED line naming the nodes.
local function say(text) print(text) end
local demoTick = obj_Tick
local ticks = 0
-- The aiming area: the screen centre of the 1024 x 768 interface and round it.
local aimL, aimT, aimR, aimB = 511 - 110, 383 - 90, 511 + 110, 383 + 90
-- Subtrees drawn over the scene where the world puts them (markers, the
-- cursor), the patterns the lists and markers copy, and the radar's and the
-- map's marks inside their own frames.
local skipped = { spaceAH = true, CursorLayer = true, SequencerLayer = true, MarkerPatterns = true,
                  DemoListPatterns = true, RadarPatterns = true, Radar = true, Map = true }
-- Nodes that make one piece together: a gauge's bar, its pointers and its
-- frame, the map over its picture.
local pieces = { bar_Speed = "speed", point_Speed = "speed", point_MaxSpeed = "speed",
                 ForsageTransporant = "speed", MachSpeedIcon = "speed", bar_Energy = "energy",
                 panel_Energy = "energy", Map = "map", TacticMap = "map" }
-- Classes that draw a text whatever their caption holds.
local textClasses = { TLabelNode = true, TTypeNode = true, TGameTimer = true, TFragCounterNode = true,
                      TGamePropertyNode = true, TTargetedCounterNode = true, TDistanceNode = true }

dofile("Scripts/treelib.lua")
local readTree = treeRead

local function check(file)
  local nodes, byName = readTree(file)
  local boxes = {}
  for _, n in ipairs(nodes) do
    local shown, x, y, w, h = treePlace(n, byName)
    local skip, a = false, n
    while a do
      if skipped[a.name] and a.depth <= 1 then skip = true end
      a = a.parent
    end
    if shown and not skip and w > 0 and h > 0 then
      local text = textClasses[n.class]
      if not text and n.class == "TMegaButton" and byName[n.name] == n then
        local ok, t = pcall(function() return getfast_text(get_hex(n.name)) end)
        text = ok and t ~= nil and t ~= ""
      end
      boxes[#boxes + 1] = { node = n, l = x, t = y, r = x + w, b = y + h, text = text }
    end
  end
  local function within(inner, outer)
    local a = inner.node.parent
    while a do
      if a == outer.node then return true end
      a = a.parent
    end
    return false
  end
  local function meet(a, b) return a.l < b.r and b.l < a.r and a.t < b.b and b.t < a.b end
  local function where(b) return string.format("%s (%d,%d %dx%d)", b.node.name, b.l, b.t, b.r - b.l, b.b - b.t) end
  -- A panel is a child of the desktop with all it holds: a layer without
  -- a size of its own covers what its children cover.
  local tops, panelList = {}, {}
  for _, b in ipairs(boxes) do
    local top = b.node
    while top.parent do top = top.parent end
    local p = tops[top]
    if not p then
      p = { node = top, l = b.l, t = b.t, r = b.r, b = b.b }
      tops[top] = p
      panelList[#panelList + 1] = p
    else
      p.l, p.t, p.r, p.b = math.min(p.l, b.l), math.min(p.t, b.t), math.max(p.r, b.r), math.max(p.b, b.b)
    end
  end
  local faults, texts, panels = 0, 0, #panelList
  for i, a in ipairs(boxes) do
    if a.text then texts = texts + 1 end
    for j = i + 1, #boxes do
      local b = boxes[j]
      if a.text and b.text and meet(a, b) and not within(a, b) and not within(b, a) then
        say("FAILED texts overlap: " .. where(a) .. " and " .. where(b))
        faults = faults + 1
      end
    end
  end
  -- Panels: the desktop's children, one against another and the centre.
  local aim = { l = aimL, t = aimT, r = aimR, b = aimB }
  for i, a in ipairs(panelList) do
    if meet(a, aim) then
      say("FAILED the panel " .. where(a) .. " covers the aiming area")
      faults = faults + 1
    end
    for j = i + 1, #panelList do
      local b = panelList[j]
      local same = pieces[a.node.name] and pieces[a.node.name] == pieces[b.node.name]
      if meet(a, b) and not same then
        say("FAILED panels overlap: " .. where(a) .. " and " .. where(b))
        faults = faults + 1
      end
    end
  end
  say(string.format("layout: %d text nodes, %d panels, %d faults", texts, panels, faults))
  say(texts > 10 and panels > 5 and "ok the layout was read" or "FAILED too few nodes read")
end

function obj_Tick(ms)
  demoTick(ms)
  if not demo_world then return end
  ticks = ticks + 1
  if ticks == 20 then
    say(DemoTakeOver() and "ok in flight" or "FAILED not in flight")
    engine_Serv("TARGET", "NEARESTENEMY")
    say("target " .. engine_GetVar("player.selected"))
  elseif ticks == 60 then
    engine_Serv("DESKTOP", "PRINTTREE", "ALL")
  elseif ticks == 61 then
    local files = engine_GetDirContent("DesktopTree_ALL_*.txt")
    if #files == 0 then say("FAILED no tree written") else check(files[#files]) end
    say("ok done")
    engine_Serv("GAME", "QUIT")
  end
end
