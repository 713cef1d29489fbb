order[#order + 1] = "a"
