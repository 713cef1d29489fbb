// Hot-key texts: what they parse into, what is a fault, and which key
// presses they take with which modifiers held.
#include <gtest/gtest.h>

#include "NodeTestKit.h"
#include "interface/IE_HotKeyNode.h"

namespace {

using yorv_test::Reports;

class HotKeyTest : public ui_test::TTreeTest {};

// Modifier parts add bits to KeyModifiers and the last part gives KeyCode. A shift sets its own
// bit and the shared 0x40, so RSHIFT is 0x04 + 0x40 = 0x44 and LCTRL+RSHIFT+F5 is 0x08 + 0x44 =
// 0x4C. A modifier standing last serves both as the key and as its own flag. An empty last part
// leaves code -1 but keeps the flags.
TEST_F(HotKeyTest, Parse)
{
    const struct {
        const char* Text;
        int32_t Code;
        uint8_t Flags;
    } cases[] = {
        {"lctrl+f5", 63, 0x08},
        {"LSHIFT+A", 30, 0x60},
        {"RSHIFT", 54, 0x44},
        {"LCTRL", 29, 0x08},
        {"LCTRL+", -1, 0x08},
        {"", -1, 0},
        {"LCTRL+RSHIFT+F5", 63, 0x4C},
        {"ralt+lalt+rctrl+Delete", 211, 0x13},
        {"ESC", 1, 0},
        {"\\", 43, 0},
        {"'", 40, 0},
        {"np_enter", 156, 0},
        {"F11", 87, 0},
        {"JOYSTICK_BUTTON0", 1000, 0},
        {"JOYSTICK_BUTTON31", 1031, 0},
        {"joystick_slider1_down", 1035, 0},
        {"PGDN", 209, 0},
        {"0", 11, 0},
    };
    for (const auto& c : cases) {
        auto* n = Add<THotKeyNode>(Desk, "k");
        n->SetProperty("HOTKEY", c.Text);
        EXPECT_EQ(n->KeyCode, c.Code) << c.Text;
        EXPECT_EQ(n->KeyModifiers, c.Flags) << c.Text;
        std::string back;
        // Read back under a lower-case property name, the text keeps the letter case it was given;
        // it is not rebuilt from the code and flags.
        n->GetProperty("hotkey", back);
        EXPECT_EQ(back, c.Text);
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(HotKeyTest, UnknownKeyNamesKeepTheOldCode)
{
    // The joystick buttons end at 31, and a number with a leading zero is no name.
    for (const char* name : {"F13", "JOYSTICK_BUTTON32", "JOYSTICK_BUTTON01", "CAPSLOCK"}) {
        auto* n = Add<THotKeyNode>(Desk, "k");
        n->SetHotKey(name);
        EXPECT_EQ(n->KeyCode, -1) << name;
        n->SetHotKey("F1");
        // After F1 a failed name leaves 59 in place, so the -1 above was the untouched start
        // value.
        n->SetHotKey(name);
        EXPECT_EQ(n->KeyCode, 59) << name;
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(HotKeyTest, APartThatIsNoModifierIsAFault)
{
    // In the last text LCTRL is taken off before SHIFT fails, so the report names SHIFT+F1 and not
    // the whole text. The check after the loop needs that text to stay last.
    for (const char* text : {"CTRL+X", "a+b", "LCTRL+SHIFT+F1"}) {
        Reports().clear();
        auto* n = Add<THotKeyNode>(Desk, "k");
        EXPECT_THROW(n->SetProperty("HOTKEY", text), EShutdownRequested) << text;
        ASSERT_EQ(Reports().size(), 1u);
        const std::string& m = Reports()[0].Message;
        EXPECT_EQ(m.rfind("THotKeyNode.SetHotKey fault - wrong param: ", 0), 0u) << m;
        EXPECT_EQ(Reports()[0].Flags, "mh");
    }
    // The text left when the fault is met.
    EXPECT_EQ(Reports()[0].Message, "THotKeyNode.SetHotKey fault - wrong param: SHIFT+F1");
    Reports().clear();
    EXPECT_THROW(Add<THotKeyNode>(Desk, "k")->SetHotKey("CTRL+X"), EShutdownRequested);
    EXPECT_EQ(Reports()[0].Message, "THotKeyNode.SetHotKey fault - wrong param: CTRL+X");
}

TEST_F(HotKeyTest, KeysMatchOnlyWithExactlyTheirModifiers)
{
    auto* a = Add<THotKeyNode>(Desk, "a");
    a->SetHotKey("LSHIFT+A");
    auto* f5 = Add<THotKeyNode>(Desk, "f5");
    f5->SetHotKey("F5");
    auto* rs = Add<THotKeyNode>(Desk, "rs");
    rs->SetHotKey("RSHIFT");
    auto* never = Add<THotKeyNode>(Desk, "never");
    // This node has code -1 and the LCTRL flag, so pressing LCTRL itself, code 29, must not hit
    // it.
    never->SetHotKey("LCTRL+");
    for (THotKeyNode* n : {a, f5, rs, never}) {
        n->Handlers[TScriptNode::ONKEYDOWN] = "hit('down')";
        n->Handlers[TScriptNode::ONKEYUP] = "hit('up')";
    }
    const struct {
        std::vector<std::pair<int32_t, bool>> Keys;  // code, down
        std::vector<std::string> Hits;
    } cases[] = {
        {{{42, true}, {30, true}, {30, false}, {42, false}}, {"a:down", "a:up"}},
        // Both shifts held: the flags are 0x64, not 0x60.
        {{{42, true}, {54, true}, {30, true}, {54, false}, {42, false}}, {}},
        {{{63, true}, {63, false}}, {"f5:down", "f5:up"}},
        {{{29, true}, {63, true}, {63, false}, {29, false}}, {}},
        // A modifier alone matches both its press and its release.
        {{{54, true}, {54, false}}, {"rs:down", "rs:up"}},
    };
    for (const auto& c : cases) {
        ClearCalls();
        // OnKey also keeps ModifierFlags. For RSHIFT alone to match twice, its bits must be set
        // before the press is matched and cleared after the release is matched.
        for (const auto& [code, down] : c.Keys) Desk->OnKey(code, down);
        std::vector<std::string> hits;
        // The cheat-code hook logs its keys in the same list, so they are left out before the
        // nodes' hits are compared.
        for (const auto& call : Calls())
            if (call.rfind("Cheat:", 0) != 0) hits.push_back(call);
        EXPECT_EQ(hits, c.Hits);
        EXPECT_EQ(Desk->ModifierFlags, 0);
    }
}

TEST_F(HotKeyTest, APatternCopyParsesTheTextAgain)
{
    auto* pattern = Add<THotKeyNode>(Desk, "p");
    pattern->SetHotKey("ralt+Z");
    auto* copy = new THotKeyNode();
    // Assign copies from the node it is called on into its argument.
    pattern->Assign(copy);
    EXPECT_EQ(copy->HotKeyText, "ralt+Z");
    EXPECT_EQ(copy->KeyCode, 44);
    EXPECT_EQ(copy->KeyModifiers, MOD_RALT);
    // The copy was made with new and joined no tree, so the test frees it.
    copy->Free();
}

}  // namespace
