-- Shots flash a shielded ship's shell on the hit side: the shooter at the
-- gate (0, 0, 0) fires at the target at the station (40, 10, 0), whose mesh
-- names the shield flash "flash" (one looped shell, models/flashcap.cm). The
-- camera stands at (0, 25, 0) looking along +X: the target's centre lies at
-- screen x 220, the side facing the gun to its right. The script ticks every
-- 100 ms; print-screen takes frame 45 (the target made, before the trigger) and
-- frame 150; shots_probe.sh wants the shell ("checker" grey) on the hit side
-- (224,120) in the second shot only, and sky on the far side (212,120).
dofile("Scripts/testlib.lua")
dofile("Scripts/gunslib.lua")

mesh["flashcap"] = { path = "models" }
fx["flash"] = { id = "flash", type = "shield", mesh = "flashcap", loopanimation = "1",
                intensity_keys = { { percents = "0", intensity = "1" }, { percents = "100", intensity = "1" } } }

gunsFlashRun("flash", 20)
