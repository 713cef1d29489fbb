-- The demo's own small screen over the scene: a panel with a frame, a
-- tinted image and a label, built as the tree dump writes screens.

-- addControl comes from Scripts/controls.lua.
-- The key help: one panel, hidden until F1 shows it (F1 again hides it), so
-- the keys are not written across the play screen.
demoHelpLines = {
  "KEYS                                     (F1 hides this)",
  "W / S  throttle        Z / X  full / minimum    C  back",
  "A / D  roll            Q / E  strafe            B  afterburner",
  "SPACE  fire            L  rocket                R  homing rocket",
  "6 - 9  pick a gun      G  next gun              M  match speed",
  "T / Y / U  next, nearest, central enemy         K  next target",
  "1 - 5  wing: target, attacker, rockets, guard, escape",
  "N  mine     F  flyby     0  objectives     P  bloom     ~  console",
  "F5 / F6 / F7  normal, attack, defence regime    F8  cockpit",
  "F2 save     F3 load     ESC  skip the intro",
}
function DemoScreen()
  addControl("desktop->demoPanel", "TMegaButton",
             { LEFT = 232, TOP = 200, WIDTH = 560, HEIGHT = 236, COLOR = "D0102030", FRAMECOLOR = "80C0E0",
               VISIBLE = 0 })
  addControl("demoPanel->demoHint", "TLabelNode",
             { LEFT = 16, TOP = 12, WIDTH = 528, HEIGHT = 212, TEXTWIDTH = 528, TEXTHEIGHT = 212,
               TEXTCOLOR = "C0E0FF", FONTSIZE = 14, TEXTWRAP = 1 })
  addControl("desktop->demoHelpKey", "THotKeyNode", { HOTKEY = "F1", ONKEYDOWN = "DemoHelpToggle()" })
  -- The opening caption: it waits, fades in, types itself and fades out.
  addControl("desktop->demoCaption", "TTypeNode",
             { LEFT = 212, TOP = 120, WIDTH = 600, HEIGHT = 60, TEXTWIDTH = 600, TEXTHEIGHT = 60,
               TEXTCOLOR = "FFFFFF", FONTSIZE = 28, TEXTALIGN = "CENTER", COLOR = "60000000",
               ACTIVATIONTIME = 500, FADEINTIME = 1500, SHOWTIME = 6000, FADEOUTTIME = 1500, TYPETIME = 70,
               TEXT = "Sector Alpha. Hold the station." })
  engine_Desktop("demoCaption::SHOW")
  setfast_text(get_hex("demoHint"), table.concat(demoHelpLines, "#R"))
end
function DemoHelpToggle()
  engine_Desktop("update", "demoPanel", "VISIBLE", get_visible("demoPanel") == 1 and "0" or "1")
end
