dofile("Scripts/testlib.lua")
print("width " .. tostring(engine_GetLineWidth("@12G4@", 12)))
