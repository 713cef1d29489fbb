order[#order + 1] = "x"
