-- Screens in the form of the interface tree dump:
-- addControl("parent->name(pattern)", class, {Key = value, ...}) inserts the
-- node, then sets its properties in one "update" with the keys in sorted
-- order, so runs repeat.
function addControl(path, class, props)
  local parent, name, pattern = string.match(path, "^(.-)%->(.-)%((.*)%)$")
  if not parent then
    parent, name = string.match(path, "^(.-)%->(.*)$")
    pattern = ""
  end
  engine_Desktop("insert", name, parent, pattern, class)
  local keys = {}
  for k in pairs(props or {}) do keys[#keys + 1] = k end
  table.sort(keys)
  local args = { "update", name }
  for _, k in ipairs(keys) do
    args[#args + 1] = k
    args[#args + 1] = tostring(props[k])
  end
  if #args > 2 then engine_Desktop(unpack(args)) end
end
-- A short heading or unit beside a read-out, in the HUD's small grey-blue.
function addHeading(path, left, top, width, text, align)
  addControl(path, "TLabelNode", { LEFT = left, TOP = top, WIDTH = width, HEIGHT = 16, TEXTWIDTH = width,
                                   TEXTHEIGHT = 16, FONTSIZE = 11, TEXTCOLOR = "FF90B0C8", TEXT = text,
                                   TEXTALIGN = align or "LEFT" })
end
