-- The interface's utilities in a running game: a listing of mixed-case
-- names, a folder made and removed, the field of view, texts, and the DEBUG
-- commands that need no ship.
dofile("Scripts/testlib.lua")

function beh_Init()
  local names = engine_GetDirContent("LISTME\\*")
  print("listing " .. table.concat(names, ","))
  check(table.concat(names, ",") == ".,..,Alpha.txt,beta.LUA,Gamma", "listing ignores case, own entries first")
  check(#engine_GetDirContent("listme\\*.none") == 0, "an empty listing is an empty table")
  check(table.concat(engine_GetDirContent("ListMe/gamma/*.TXT"), ",") == "keep.txt", "masks ignore case")

  check(engine_CreateDir("listme\\Made") == "listme\\Made", "CreateDir gives back its argument")
  check(#engine_GetDirContent("listme\\made") == 1, "the folder is there")
  engine_RemoveDir("LISTME\\MADE")
  check(#engine_GetDirContent("listme\\made") == 0, "the folder is gone")

  engine_SetFov(70.5)
  check(engine_GetFov() == 70, "the field of view reads back rounded half to even")
  engine_SetFov("75")
  check(engine_GetFov() == 75, "a text is read as a number")

  check(engine_UpperCase("@0430@abc@") == "@0410004100420043@", "hex text is upper-cased as Unicode")
  check(engine_HexStr2AnsiString(engine_AnsiStr2HexString("\207\240\232")) == "\207\240\232", "code-page round trip")
  check(string.find(engine_GetTime(), "^%d%d%d%d%d%d%d%d%d?$") ~= nil, "the time is eight or nine digits")
  check(engine_GetGeneralVolume() == 0, "no sound device, no volume")

  engine_Serv("DEBUG", "REFRESHTITS")
  engine_Serv("debug", "show")
  print("debug done")
end

ticks = 0
function obj_Tick(ms)
  ticks = ticks + 1
  if ticks < 2 then return end
  check(engine_GetFov() == 75, "the field of view stays over the frames")
  quit()
end
