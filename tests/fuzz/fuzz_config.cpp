// config.bin from any bytes: the reader takes exactly 567 bytes and what it
// reads writes back to the same record.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/VarManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TSetupConfig c;
    const bool ok = DecodeSetupRecord(bytes, c);
    if (ok != (size == SetupConfigFileSize)) std::abort();
    if (!ok) return 0;
    if (c.AdapterDescription.size() > SetupAdapterDescriptionSize) std::abort();
    const std::string again = EncodeSetupRecord(c);
    if (again.size() != SetupConfigFileSize) std::abort();
    TSetupConfig back;
    if (!DecodeSetupRecord(again, back)) std::abort();
    // The writer keeps a zero byte at the end of the description.
    if (c.AdapterDescription.size() == SetupAdapterDescriptionSize) c.AdapterDescription.pop_back();
    if (!(back == c)) std::abort();
    return 0;
}
