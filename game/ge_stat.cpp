#include "game/ge_stat.h"

namespace {
TStatictics TheStatistics;
}
TStatictics* Statistics = &TheStatistics;
