-- Subtitles: a line of text over the bottom of the screen while a cut-scene
-- runs. DemoSubtitlesScreen builds the panel hidden at start-up;
-- iSubtitles.Start(file) shows it with the file's first line,
-- iSubtitles.Show(n) with its line n, iSubtitles.Stop() hides it.
function DemoSubtitlesScreen()
  addControl("desktop->subtitlesPanel", "TMegaButton",
             { LEFT = 112, TOP = 640, WIDTH = 800, HEIGHT = 48, COLOR = "A0000000", FRAMECOLOR = "000000" })
  addControl("subtitlesPanel->subtitlesText", "TLabelNode",
             { LEFT = 10, TOP = 8, WIDTH = 780, HEIGHT = 32, TEXTWIDTH = 780, TEXTHEIGHT = 32,
               TEXTCOLOR = "FFFFE0", FONTSIZE = 16 })
  setfast_visible(get_hex("subtitlesPanel"), 0)
  iSubtitles.built = true
end

-- The lines of a subtitle file (one cue a line); nil when it cannot be read.
local function readLines(path)
  local f = type(path) == "string" and io.open(path, "r")
  if not f then return nil end
  local lines = {}
  for line in f:lines() do lines[#lines + 1] = line end
  f:close()
  return lines
end

iSubtitles = {
  text = "",
  lines = {},
  -- Called as iSubtitles.Start(x) or iSubtitles:Start(x): x names a subtitle
  -- file (its first line shows; Show moves on) or is the text itself.
  Start = function(a, b)
    local what = a
    if a == iSubtitles then what = b end
    iSubtitles.lines = readLines(what) or { tostring(what or "") }
    iSubtitles.Show(1)
  end,
  -- Line n of the started file.
  Show = function(n)
    -- Before the screens are built there is no label to show it on.
    if not iSubtitles.built then return end
    iSubtitles.text = iSubtitles.lines[n] or ""
    setfast_text(get_hex("subtitlesText"), iSubtitles.text)
    setfast_visible(get_hex("subtitlesPanel"), 1)
  end,
  Stop = function()
    if not iSubtitles.built then return end
    iSubtitles.text = ""
    setfast_text(get_hex("subtitlesText"), "")
    setfast_visible(get_hex("subtitlesPanel"), 0)
  end,
}
