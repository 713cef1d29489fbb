dofile("Scripts/testlib.lua")
-- A shield flash whose intensity key gives a percent that is no number:
-- loading the effect library ends the run naming the text and the template.

fx = {
  shield = {id = "shield", type = "shield",
            intensity_keys = {{percents = "half", intensity = "1"}}},
}
print("made")
engine_ReloadFx()
print("FAILED went on with a percent of no number")
quit()
