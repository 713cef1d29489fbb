-- A screen of mega buttons drawn over the scene: a red panel, a half-alpha
-- green one, a label, and an edit field whose ENTER hands its text to Lua.
-- check_nodes.sh samples the captured frames.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->panel", "TMegaButton", { LEFT = 100, TOP = 100, WIDTH = 200, HEIGHT = 100, COLOR = "FF0000" })
  addControl("desktop->half", "TMegaButton", { LEFT = 400, TOP = 100, WIDTH = 200, HEIGHT = 100, COLOR = "00FF00" })
  engine_Desktop("half::ALPHA", "50")
  addControl("desktop->pic", "TImageNode", { LEFT = 700, TOP = 100, WIDTH = 100, HEIGHT = 100, IMAGEWIDTH = 100,
                                            IMAGEHEIGHT = 100, IMAGECOLOR = "0000FF", TEXTECH = "BLEND" })
  addControl("desktop->lbl", "TLabelNode", { LEFT = 100, TOP = 300, WIDTH = 300, HEIGHT = 40, TEXTWIDTH = 300,
                                            TEXTHEIGHT = 40, TEXTCOLOR = "FFFFFF", FONTSIZE = 20 })
  addControl("desktop->edit", "TMegaButton", { ONENTER = "entered = EditText" })

  local lbl = get_hex("lbl")
  setfast_text(lbl, "Hello#Rworld")
  check(getfast_text(lbl) == "Hello#Rworld", "getfast_text answers the text set")
  local tricky = [[a"b\c@d]]
  setfast_text(get_hex("edit"), tricky)
  engine_Desktop("edit::EDIT", "1")
  engine_Desktop("edit::ENTER")
  check(entered == tricky, "EditText arrives byte for byte")
  check(getfast_text(get_hex("edit")) == tricky .. "|", "the caret is back after ENTER")
end

obj_Tick = captureThenQuit(1)
