-- setfast_text with the handle of a freed label is refused with its report.
dofile("Scripts/testlib.lua")
dofile("Scripts/screenlib.lua")

function beh_Init()
  addControl("desktop->gone", "TLabelNode", {})
  handle = get_hex("gone")
  setfast_text(handle, "live")
  check(getfast_text(handle) == "live", "live handle")
  engine_Desktop("delete", "gone")
end

function obj_Tick(ms)
  setfast_text(handle, "stale")
  print("FAILED the stale handle was taken")
  quit()
end
