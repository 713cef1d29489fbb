// A font file beside the program from any bytes, as the glyph source loads
// it at start-up: a face FreeType cannot open or that is not scalable stays
// out of the list; a face that joins it is drawn at small, usual and large
// sizes, upright and bold, for letters, a missing character and the ends of
// the code range. No crash, the list stays sorted and keeps every system
// face.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "platform/glyph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        char dir[] = "/tmp/yorv-fuzz-font-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        return std::string(dir) + "/verdana.ttf";
    }();
    static const std::vector<std::string> system = glyph::CreateFreeTypeSource("")->FullNames();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto source = glyph::CreateFreeTypeSource(path);
    const std::vector<std::string>& names = source->FullNames();
    if (!std::is_sorted(names.begin(), names.end())) std::abort();
    // The file's faces: what the list holds beyond the system's.
    std::vector<std::string> added;
    std::set_difference(names.begin(), names.end(), system.begin(), system.end(), std::back_inserter(added));
    if (added.size() + system.size() != names.size()) std::abort();
    for (const std::string& name : added)
        for (int32_t px : {1, 9, 14, 32, 64})
            for (int32_t weight : {400, 700})
                for (char16_t code : {u'A', u'g', u'\u0416', u'\0', u'\uFFFF', char16_t(size)}) {
                    glyph::TCell cell;
                    source->Draw(name, px, weight, code, cell);
                }
    (void)source->FallbackFace();
    return 0;
}
