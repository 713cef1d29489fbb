#pragma once
// The interface tools (global iTools), one process-wide object:
// - the frame's time: frames per second, the frame-time cap and the time it
//   cut off;
// - running node handler texts and reporting interface faults;
// - the desktop's double-click and modifier state for the nodes;
// - the program's version text;
// - the name cache of the desktop's controls;
// - the desktop command interpreter behind engine_Desktop;
// - the estimate of the interface's texture memory;
// - the script functions over the "ini" variables, folders, the field of
//   view, the master volume, '@'-hex texts, upper case, the time of day and
//   the node tree.
#include <cstdint>
#include <string>
#include <vector>

#include "interface/IE_SimpleNode.h"
#include "platform/rtl.h"

struct lua_State;

class TiTools {
public:
    TiTools() = default;
    TiTools(const TiTools&) = delete;
    TiTools& operator=(const TiTools&) = delete;

    // Once a frame, before the frame's ticks: counts the frame and, while the
    // cap is on, lowers dt (ms) to MaxFrameTime.
    void FrameTiming(float& dt);

    // A Lua text through the Lua host (nothing when there is no host).
    void RunLua(const std::string& text);
    // A node's handler: the node becomes the current node, the Lua global slf
    // its name, then the text runs.
    void RunHandler(const std::string& nodeName, const std::string& text);
    // The interface's fault reporter: writes the tree dump "ALL" first;
    // severity 2 ends the program ("mh"), 1 shows the message only ("m").
    void ReportFault(const std::string& message, int severity);
    // The sound engine's log callback: the error log only.
    static void OnSoundLog(const std::string& text);

    // The desktop's double-click flag and modifier flags (false / 0 while
    // there is no desktop).
    bool IsDoubleClick() const;
    uint8_t GetShiftState() const;
    bool IsGameActive() const { return true; }

    // One desktop command, its tokens as the script gave them: node::method,
    // a method or property of the current node, INHERITED::method, node::
    // property value, delete, update, insert. notFound: a named control was
    // missing (the caller reports the command).
    void RunScript(bool& notFound, const std::vector<std::string>& tokens);

    // The width of one line of text at size, in interface pixels, from the
    // text layer (which keeps that size and font current); 0 without it.
    int32_t GetLineWidth(const std::u16string& text, float size) const;

    // The texture memory of the interface: the image nodes under the desktop
    // (a node before its children), each distinct texture once at width x
    // height x 32 bits of its top level. Stores the distinct count and the
    // repeated uses; returns bytes.
    uint32_t CountTextureBytes();
    // DEBUG REFRESHTITS: the estimate into InterfaceTextureBytes.
    void RefreshTextureStats();

    // Replaces the version text with the program's file version.
    void ReadFileVersion();
    const std::string& GetBuildVersion() const { return VersionText; }

    std::string VersionText = "Unknow";
    bool FrameTimeCapOn = true;   // GAME TIMEWARPON / TIMEWARPOFF, videos
    int32_t MaxFrameTime = 1000;  // ms; the "ie" variable "maxlag" after Upload
    std::string CurrentNodeName;  // the node whose handler ran last
    uint8_t TreeDumpFilter = 0;   // 0 ALL ... 6 TICK
    int32_t FramesInSecond = 0;
    float MsInSecond = 0;         // frame times summed, uncapped
    uint32_t FramesPerSecond = 0; // of the last completed second
    uint32_t InterfaceTextureBytes = 0;  // RefreshTextureStats
    uint32_t InterfaceTextureCount = 0;  // distinct textures, CountTextureBytes
    int32_t LostMsInSecond = 0;   // cut off by the cap in the current second
    uint32_t LostMsLastSecond = 0;
    int32_t RepeatedTextureUses = 0;  // image nodes whose texture was met before
    THashEngine NameHash;         // the desktop's controls found by name last
};

// Made by InitInterfaceEngine; lives until the process ends.
extern TiTools* iTools;

// "1" or "0".
std::string BoolToText(bool b);
// A one-character text gets a leading "0".
std::string ZeroPad2(const std::string& s);

// Hours, minutes and seconds of two digits, then the milliseconds, each
// through ZeroPad2: 21:10:44 and 5 ms give "21104405".
std::string TimeOfDayText(const rtl::TTimeOfDay& t);
// What engine_GetDirContent lists for mask (a folder, through the resolver,
// and a name mask): the matching names sorted ignoring case, "." and ".."
// first when the folder exists and the mask matches them.
std::vector<std::string> DirContent(const std::string& mask);

// engine_GetLineWidth(text, size): the width as decimal text.
int engine_GetLineWidth(lua_State* L);

// The interface's utilities; the setters declare the last argument as
// their result.
int engine_GetDirContent(lua_State* L);      // mask: a table of names
int engine_CreateDir(lua_State* L);          // path: one folder
int engine_RemoveDir(lua_State* L);          // path: an empty folder
int engine_GetFov(lua_State* L);             // degrees, rounded
int engine_SetFov(lua_State* L);             // degrees
int engine_GetGeneralVolume(lua_State* L);   // per cent
int engine_SetGeneralVolume(lua_State* L);   // per cent, rounded
int engine_AnsiStr2HexString(lua_State* L);  // 8-bit text to '@'-hex
int engine_HexStr2AnsiString(lua_State* L);  // '@'-hex to 8-bit text
int engine_UpperCase(lua_State* L);
int engine_GetTime(lua_State* L);            // local time hhmmss + ms

// Script functions over the variable list "ini".
int engine_GetIniParam(lua_State* L);
int engine_SetIniParam(lua_State* L);

// Script functions over the node tree: commands, and handles and visibility
// of controls. Handles are "$" + 8 hex digits (decimal accepted).
int engine_Desktop(lua_State* L);
int engine_GetNodeHex(lua_State* L);       // get_hex
int engine_GetNodeVisible(lua_State* L);   // get_visible
int engine_SetFastVisible(lua_State* L);   // setfast_visible
int engine_GetFastVisible(lua_State* L);   // getfast_visible
int engine_SetFastText(lua_State* L);      // setfast_text
int engine_GetFastText(lua_State* L);      // getfast_text
