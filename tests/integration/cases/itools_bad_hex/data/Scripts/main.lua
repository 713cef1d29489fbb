dofile("Scripts/testlib.lua")
function beh_Init()
  print("text " .. tostring(engine_HexStr2AnsiString("ok@0041@@00G1@")))
  print("went on")
end
