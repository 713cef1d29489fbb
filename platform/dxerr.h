#pragma once
// Result codes our stand-ins return, and their names and descriptions.
#include <cstdint>
#include <string>

namespace dxerr {

inline constexpr int32_t S_OK = 0;
inline constexpr int32_t S_FALSE = 1;
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t E_INVALIDARG = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
inline constexpr int32_t E_NOTIMPL = static_cast<int32_t>(0x80004001u);
inline constexpr int32_t D3DERR_NOTAVAILABLE = static_cast<int32_t>(0x8876086Au);
inline constexpr int32_t D3DERR_INVALIDCALL = static_cast<int32_t>(0x8876086Cu);
inline constexpr int32_t D3DERR_OUTOFVIDEOMEMORY = static_cast<int32_t>(0x8876017Cu);
inline constexpr int32_t D3DERR_DEVICELOST = static_cast<int32_t>(0x88760868u);
inline constexpr int32_t D3DXERR_INVALIDDATA = static_cast<int32_t>(0x88760B59u);
inline constexpr int32_t DSERR_NODRIVER = static_cast<int32_t>(0x88780078u);
inline constexpr int32_t DSERR_INVALIDPARAM = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t DSERR_BUFFERLOST = static_cast<int32_t>(0x88780096u);
inline constexpr int32_t DSERR_BADFORMAT = static_cast<int32_t>(0x88780064u);
inline constexpr int32_t DSERR_INVALIDCALL = static_cast<int32_t>(0x88780032u);
// The sound device's names for the generic codes.
inline constexpr int32_t DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr int32_t DSERR_GENERIC = E_FAIL;
inline constexpr int32_t DIERR_NOTFOUND = static_cast<int32_t>(0x80070002u);
inline constexpr int32_t DIERR_NOTACQUIRED = static_cast<int32_t>(0x8007000Cu);
inline constexpr int32_t DIERR_INPUTLOST = static_cast<int32_t>(0x8007001Eu);

// Name and description of a known code; false for codes we never return.
bool Describe(int32_t code, std::string& name, std::string& description);

}  // namespace dxerr
