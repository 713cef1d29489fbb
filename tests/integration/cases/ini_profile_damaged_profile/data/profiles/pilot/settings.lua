return { ["numberSaves"] = "1", ["saves"] = {
