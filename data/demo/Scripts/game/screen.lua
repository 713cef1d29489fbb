-- The demo's own small screen over the scene: a panel with a frame, a
-- tinted image and a label, built as the tree dump writes screens.

-- addControl comes from Scripts/controls.lua.
function DemoScreen()
  addControl("desktop->demoPanel", "TMegaButton",
             { LEFT = 24, TOP = 560, WIDTH = 300, HEIGHT = 184, COLOR = "A0102030", FRAMECOLOR = "80C0E0" })
  addControl("demoPanel->demoImage", "TImageNode",
             { LEFT = 16, TOP = 16, WIDTH = 64, HEIGHT = 64, IMAGEWIDTH = 64, IMAGEHEIGHT = 64,
               IMAGECOLOR = "E08030", FRAMECOLOR = "FFFFFF" })
  addControl("demoPanel->demoTitle", "TLabelNode",
             { LEFT = 96, TOP = 16, WIDTH = 190, HEIGHT = 64, TEXTWIDTH = 190, TEXTHEIGHT = 64,
               TEXTCOLOR = "FFFFFF", FONTSIZE = 18, TEXTWRAP = 1 })
  addControl("demoPanel->demoHint", "TLabelNode",
             { LEFT = 16, TOP = 100, WIDTH = 268, HEIGHT = 70, TEXTWIDTH = 268, TEXTHEIGHT = 70,
               TEXTCOLOR = "A0D0FF", FONTSIZE = 14, TEXTWRAP = 1, TEXTALIGN = "CENTER" })
  if DemoHandOver then DemoHandOver("demoPanel") end
  -- The opening caption: it waits, fades in, types itself and fades out.
  addControl("desktop->demoCaption", "TTypeNode",
             { LEFT = 212, TOP = 120, WIDTH = 600, HEIGHT = 60, TEXTWIDTH = 600, TEXTHEIGHT = 60,
               TEXTCOLOR = "FFFFFF", FONTSIZE = 28, TEXTALIGN = "CENTER", COLOR = "60000000",
               ACTIVATIONTIME = 500, FADEINTIME = 1500, SHOWTIME = 6000, FADEOUTTIME = 1500, TYPETIME = 70,
               TEXT = "Sector Alpha. Hold the station." })
  engine_Desktop("demoCaption::SHOW")
  setfast_text(get_hex("demoTitle"), "Yorv interface")
  setfast_text(get_hex("demoHint"), "Panels, images and labels drawn by the node tree.#RP switches the bloom, ~ the console.")
end
