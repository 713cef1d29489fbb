#pragma once
// An interface identifier in its registry form, for tables of identifiers.
#include <cstdio>
#include <string>

#include "core/eClasses.h"

namespace yorv_test {

inline std::string GuidText(const TGUID& g)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3, g.D4[0],
                  g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
    return buf;
}

}  // namespace yorv_test
