#pragma once
// Whether the mapping holding an address is advised for huge pages ("hg"
// among its VmFlags in /proc/self/smaps).
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace yorv_test {

inline bool AdvisedHuge(const void* p)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(p);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = at >= from && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return (line + " ").find(" hg ") != std::string::npos;
        }
    }
    return false;
}

}  // namespace yorv_test
