-- The demo's console window: the engine's console lines (mirrored into
-- iConsole.lines) from iConsole.top on, opened and closed with "~".
local shownLines = 24

function DemoConsoleText()
  local lines, out = iConsole.lines, {}
  local first = math.max(iConsole.top or 1, 1)
  for i = first, math.min(first + shownLines - 1, #lines) do
    -- "#" starts markup in interface text, and the markup has no plain "#".
    out[#out + 1] = (string.gsub(lines[i], "#", "*"))
  end
  return table.concat(out, "#R")
end

function DemoConsoleRefresh()
  setfast_text(get_hex("consoleText"), DemoConsoleText())
end

function DemoConsoleToggle()
  local window = get_hex("consoleWindow")
  local open = getfast_visible(window) == 0
  setfast_visible(window, open and 1 or 0)
  if open then DemoConsoleRefresh() end
end

function DemoConsole()
  addControl("desktop->consoleWindow", "TMegaButton",
             { LEFT = 24, TOP = 24, WIDTH = 976, HEIGHT = 400, COLOR = "C0000810", FRAMECOLOR = "60A0C0",
               VISIBLE = 0, TICKTIME = 250, ONTICK = "DemoConsoleRefresh()" })
  addControl("consoleWindow->consoleText", "TLabelNode",
             { LEFT = 8, TOP = 8, WIDTH = 960, HEIGHT = 384, TEXTWIDTH = 960, TEXTHEIGHT = 384,
               TEXTCOLOR = "C0FFC0", FONTSIZE = 13 })
  addControl("desktop->consoleKey", "THotKeyNode", { HOTKEY = "~", ONKEYDOWN = "DemoConsoleToggle()" })
end
