#pragma once
// The dialog tests' common ground: a Lua host with getPersFace and DialogVar,
// a dialog folder of CRLF files the tests write, and the script functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LuaMachine.h"
#include "game/ge_dialog.h"
#include "game/ge_script.h"
#include "platform/rtl.h"
#include "support/TestSupport.h"

namespace dialog_test {

// Characters by "group.person"; every name DialogVar was asked for, in order.
inline const char* const FixtureLua = R"lua(
faces = {
  ["navy.pilot"] = "Pilot^pilot.tga^Wingman^",
  ["navy.boss"] = "Boss^boss.tga^Commander^",
  ["base.clerk"] = "Clerk^clerk.tga^Clerk^",
}
function getPersFace(group, person) return faces[group .. "." .. person] or "" end
vars = { callsign = "Falcon", loop = "[loop]" }
asked = {}
function DialogVar(name)
  asked[#asked + 1] = name
  return vars[name] or ""
end
)lua";

// Windows-1251 bytes of an UTF-8 text of the source.
inline std::string W(const std::string& utf8)
{
    return rtl::Utf8ToCp1251(utf8);
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = yorv_test::MakeTempDir() + "/";
        GE_RegisterScriptFunctions();
        M.Init();
        M.SetErrorEcho(false);
        LuaMachine = &M;
        D.SetDialogDir(Dir);
        GameDialog = &D;
        M.RunCommand(FixtureLua);
    }
    void TearDown() override
    {
        GameDialog = nullptr;
        LuaMachine = nullptr;
    }

    // Writes the lines as a CRLF file of the dialog folder.
    void Write(const std::string& name, const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        yorv_test::WriteText(Dir + name, text);
    }
    // A file of HEAD, DIALOG with the INCLUDES and the body lines.
    void WriteDialog(const std::string& name, const std::string& includes, const std::vector<std::string>& body)
    {
        std::vector<std::string> lines{"<HEAD NAME=\"test\" AUTH=\"Tester\">",
                                       "<DIALOG INCLUDES=\"" + includes + "\">"};
        lines.insert(lines.end(), body.begin(), body.end());
        Write(name, lines);
    }
    int Load(const std::string& name, const std::string& group = "navy", const std::string& person = "pilot")
    {
        return D.LoadDialog(name, group, person);
    }
    // engine_GetDialog as a script calls it; "nil" when it gave no result.
    std::string Get(const std::string& arg)
    {
        M.RunCommand("got = engine_GetDialog(" + arg + ")");
        if (LuaEvalStr("type(got)") != "string") return "nil";
        return LuaEvalStr("got");
    }
    // The data text of a speaker of the fixture's faces.
    static std::string Text(const std::string& who, const std::string& cue, const std::vector<std::string>& answers)
    {
        std::string s;
        if (who == "pilot") s = "NPCName=Pilot^NPCDuty=Wingman^NPCHead=pilot.tga^";
        else if (who == "boss") s = "NPCName=Boss^NPCDuty=Commander^NPCHead=boss.tga^";
        else s = "NPCName=^NPCDuty=^NPCHead=^";
        s += "NPCCue=" + cue + "^";
        for (size_t i = 0; i < answers.size(); ++i) s += "Answer_" + std::to_string(i + 1) + "=" + answers[i] + "^";
        return s;
    }
    static std::string Next() { return W("Далее..."); }
    static std::string End() { return W("Конец диалога."); }

    std::string Dir;
    TLuaMachine M;
    TGameDialog D;
};

}  // namespace dialog_test
