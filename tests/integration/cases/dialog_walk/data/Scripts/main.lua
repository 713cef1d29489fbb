dofile("Scripts/testlib.lua")
function getPersFace(group, person)
  if person == "boss" then return "Boss^boss.tga^Commander^" end
  return "Pilot^pilot.tga^Wingman^"
end
function DialogVar(name) if name == "callsign" then return "Falcon" end return "" end
-- Texts reach Lua as Windows-1251 bytes: shown here as <XX> codes.
function show(s)
  if s == nil then print("text: nil") return end
  s = string.gsub(s, "[\128-\255]", function(c) return string.format("<%02X>", string.byte(c)) end)
  print("text: " .. string.gsub(s, "%^", ";"))
end
function obj_Tick(ms)
  if walked then return end
  walked = true
  engine_LoadDialog("walk.txt", "navy", "pilot")
  show(engine_GetDialog(0))
  show(engine_GetDialog(1))
  show(engine_GetDialog(1))
  show(engine_GetDialog(1))
  print("dialog walked")
  quit()
end
