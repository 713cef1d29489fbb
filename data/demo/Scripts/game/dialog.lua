-- The demo's conversation: until the dialog screen exists, the talk is
-- played through once at start and written to the console and stdout.

-- The characters dialogs name, by group and person: name^head^duty^.
local faces = {
  ["fleet.wingman"] = "Rook^rook.tga^Wingman^",
  ["fleet.chief"] = "Chief Hale^hale.tga^Squadron chief^",
}
function getPersFace(group, person)
  return faces[group .. "." .. person] or ""
end

-- The [name] parts of dialog texts.
function DialogVar(name)
  if name == "callsign" then return "Falcon" end
  return ""
end

-- Dialog texts are Windows-1251; the terminal wants UTF-8.
local function utf8(s)
  return (string.gsub(s, "[\128-\255]", function(c)
    local b = string.byte(c)
    if b >= 192 then
      local u = 1040 + b - 192
      return string.char(192 + math.floor(u / 64), 128 + u % 64)
    end
    if b == 168 then return "\208\129" end
    if b == 184 then return "\209\145" end
    return "?"
  end))
end

local function say(line)
  line = utf8(line)
  print(line)
  iConsole.AddLine(line)
end

-- Splits the data text of engine_GetDialog into its fields.
local function fields(text)
  local t = { answers = {} }
  for key, value in string.gmatch(text, "([%w_]+)=([^^]*)%^") do
    local n = string.match(key, "^Answer_(%d+)$")
    if n then t.answers[tonumber(n)] = value else t[key] = value end
  end
  return t
end

-- The dialog screen: the talking head the previews registered (Scripts/game/
-- previews.lua), drawn in its panel by a viewport node, and the speaker's name.
local function present(file)
  local f = io.open(file, "rb")
  if not f then return false end
  f:close()
  return true
end
function DemoDialogScreen(name)
  if not demo_dialog_screen then
    demo_dialog_screen = true
    addControl("desktop->dialogPanel", "TMegaButton",
               { LEFT = 16, TOP = 128, WIDTH = 208, HEIGHT = 206, COLOR = "A0102030", FRAMECOLOR = "80C0E0" })
    addControl("dialogPanel->dialogHead", "TViewportNode", { LEFT = 4, TOP = 4, WIDTH = 200, HEIGHT = 170 })
    addControl("dialogPanel->dialogName", "TLabelNode",
               { LEFT = 4, TOP = 178, WIDTH = 200, HEIGHT = 24, TEXTWIDTH = 200, TEXTHEIGHT = 24,
                 TEXTCOLOR = "A0D0FF", FONTSIZE = 14, TEXTALIGN = "CENTER" })
    -- Without the generated head model the viewport would end the run.
    if present("models/demohead.cm") then
      if DemoRegisterHead then DemoRegisterHead() end
      engine_Desktop("update", "dialogHead", "VIEWPORT", "demohead")
    end
  end
  setfast_text(get_hex("dialogName"), name or "")
end

-- Plays the dialog, taking the answers of picks in turn (1 when they run out).
function DemoDialog(file, picks)
  engine_LoadDialog(file, "fleet", "wingman")
  local text = engine_GetDialog(0)
  local turn = 1
  while text and text ~= "" and turn <= 20 do
    local d = fields(text)
    if turn == 1 then DemoDialogScreen(d.NPCName) end
    say(d.NPCName .. " (" .. d.NPCDuty .. "): " .. d.NPCCue)
    for i, answer in ipairs(d.answers) do say("  " .. i .. ". " .. answer) end
    if #d.answers == 0 then break end
    local pick = picks[turn] or 1
    say("> " .. pick)
    text = engine_GetDialog(pick)
    turn = turn + 1
  end
end
