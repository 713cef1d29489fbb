-- Subtitles: a line of text over the bottom of the screen while a cut-scene
-- runs. DemoSubtitlesScreen builds the panel hidden at start-up;
-- iSubtitles.Start(text) shows it with the text, iSubtitles.Stop() hides it.
function DemoSubtitlesScreen()
  addControl("desktop->subtitlesPanel", "TMegaButton",
             { LEFT = 112, TOP = 640, WIDTH = 800, HEIGHT = 48, COLOR = "A0000000", FRAMECOLOR = "000000" })
  addControl("subtitlesPanel->subtitlesText", "TLabelNode",
             { LEFT = 10, TOP = 8, WIDTH = 780, HEIGHT = 32, TEXTWIDTH = 780, TEXTHEIGHT = 32,
               TEXTCOLOR = "FFFFE0", FONTSIZE = 16 })
  setfast_visible(get_hex("subtitlesPanel"), 0)
  iSubtitles.built = true
end

iSubtitles = {
  text = "",
  Start = function(text)
    -- Before the screens are built there is no label to show it on.
    if not iSubtitles.built then return end
    iSubtitles.text = tostring(text or "")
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
