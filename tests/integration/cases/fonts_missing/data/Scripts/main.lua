dofile("Scripts/testlib.lua")
print("started")
quit()
