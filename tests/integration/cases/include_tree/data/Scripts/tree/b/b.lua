order[#order + 1] = "b"
