/*
 * Turns a numeric result code into its symbolic name and a short text by scanning a fixed table
 * from the top; a code without a row is reported as unknown.
 */
#include "platform/dxerr.h"

namespace dxerr {

namespace {
struct TEntry {
    int32_t Code;
    const char* Name;
    const char* Description;
};

// Codes must stay distinct, since the first matching row wins. Aliases need no row: DSERR_GENERIC
// equals E_FAIL (0x80004005), so it comes back as "E_FAIL", and DSERR_INVALIDPARAM shares
// 0x80070057 with E_INVALIDARG.
const TEntry Table[] = {
    {S_OK, "S_OK", "The function completed successfully"},
    {S_FALSE, "S_FALSE", "Call successful, but returned FALSE"},
    {E_FAIL, "E_FAIL", "An undetermined error occurred"},
    {E_INVALIDARG, "E_INVALIDARG", "An invalid parameter was passed to the returning function"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Ran out of memory"},
    {E_NOTIMPL, "E_NOTIMPL", "The function called is not supported at this time"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", "This device does not support the queried technique"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL", "Invalid call"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY", "Out of video memory"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST", "The device has been lost"},
    {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA", "The data is invalid"},
    {DSERR_NODRIVER, "DSERR_NODRIVER", "No sound driver is available for use"},
    {DSERR_BADFORMAT, "DSERR_BADFORMAT", "The specified wave format is not supported"},
    {DSERR_INVALIDCALL, "DSERR_INVALIDCALL", "This function is not valid for the current state of this object"},
    {DSERR_BUFFERLOST, "DSERR_BUFFERLOST", "The buffer memory has been lost, and must be restored"},
    {DIERR_NOTFOUND, "DIERR_NOTFOUND", "The requested object does not exist"},
    {DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED", "The operation cannot be performed unless the device is acquired"},
    {DIERR_INPUTLOST, "DIERR_INPUTLOST", "Access to the device has been lost"},
};
}  // namespace

bool Describe(int32_t code, std::string& name, std::string& description)
{
    for (const auto& e : Table) {
        // Both sides are signed, so 0x80004005 is compared as -2147467259, the value the
        // constant's cast gives.
        if (e.Code == code) {
            name = e.Name;
            description = e.Description;
            return true;
        }
    }
    // Neither output string has been touched here, so callers must test the result before using
    // them.
    return false;
}

}  // namespace dxerr
