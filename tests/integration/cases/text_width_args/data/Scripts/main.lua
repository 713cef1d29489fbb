dofile("Scripts/testlib.lua")
print("width " .. tostring(engine_GetLineWidth("abc")))
