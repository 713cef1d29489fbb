-- The demo's shield flash, not looped: a shot flashes the target's shell on
-- the hit side for the half second of the shell's track (models/
-- demoshield.cma, written by tools/make_demo_data.py), and then the shell is
-- gone. The shooter at the gate (0, 0, 0) fires at the target at the
-- station (40, 10, 0); the camera stands at (0, 25, 0) looking along +X, the
-- side facing the gun at screen x 224. The script ticks every 100 ms and
-- fires at frame 80; print-screen takes frame 45 (before), 110 (the flash
-- up) and 250 (its track over); shots_probe.sh wants the shell at (224,120)
-- in the second shot only, and sky on the far side (212,120).
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

mesh["demoshield"] = { path = "models" }
fx["flash"] = { id = "flash", type = "shield", mesh = "demoshield",
                intensity_keys = { { percents = "0", intensity = "1" }, { percents = "100", intensity = "1" } } }

gunsFlashRun("flash", 40)
