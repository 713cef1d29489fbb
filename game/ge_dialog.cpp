/*
 * Turns a tagged dialog file into a tree of levels and cues, then walks it as the player picks
 * answers. LoadDialog reads the lines through TReader, builds the trees and calls Enter; from
 * there Speak picks a cue, Say shows it, and the answers it leads to land in Data_. ChooseAnswer
 * takes one of them and goes on by reply type, jump or child level. Scripts may load another
 * dialog in the middle of this, so public calls that walk the dialog hold a TBusy, and Lua calls
 * that can reload are followed by AfterLua before any state is touched again.
 */
#include "game/ge_dialog.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "platform/fs.h"
#include "platform/rtl.h"

// The player behind both script functions, which check it for null before use.
TGameDialog* GameDialog = nullptr;

namespace {

constexpr int MaxAttributes = 8;
constexpr size_t MaxRandomLines = 100;
constexpr int MaxReplacements = 256;
// Counted in running TBusy objects: 16 calls may be inside each other, the seventeenth is refused.
constexpr int MaxNesting = 16;

// The two answers the player makes himself, as the scripts show them.
const std::string& NextText()
{
    // Converted once, on the first call; the reference handed out stays valid for the rest of the
    // run.
    static const std::string text = rtl::Utf8ToCp1251("Далее...");
    return text;
}
const std::string& EndText()
{
    static const std::string text = rtl::Utf8ToCp1251("Конец диалога.");
    return text;
}

// Tag and attribute names: dialog files are Windows-1251, but names are Latin.
std::string AsciiUpper(std::string s)
{
    // Works on bytes a to z alone, whatever the locale, so Cyrillic letters in a name pass through
    // unchanged.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string TrimBlanks(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    // An all-blank string has no first character to cut from and becomes empty.
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// File texts in messages: messages are shown as UTF-8.
std::string Shown(const std::string& cp1251)
{
    return rtl::Cp1251ToUtf8(cp1251);
}

// A log line: the log writer, stderr, and the reporter with no flags (tests
// read it there).
void DialogLog(const std::string& line)
{
    WriteLog(line);
    std::fprintf(stderr, "%s\n", line.c_str());
    ReportError(line, "");
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // A last line without a line end is kept, and a text ending in a line end adds no empty line
    // after it: "a\r\nb" and "a\r\nb\r\n" both give "a" and "b".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// A name that stays inside the dialog folder: not absolute, no ".." part.
bool StaysInside(const std::string& name)
{
    const std::string n = fs::NormalizeSlashes(name);
    if (n.empty() || n[0] == '/') return false;
    // A drive letter makes the path leave the folder even without a slash after it, as in "c:x".
    if (n.size() >= 2 && n[1] == ':') return false;
    size_t start = 0;
    while (start <= n.size()) {
        size_t end = n.find('/', start);
        if (end == std::string::npos) end = n.size();
        // Whole parts are compared: "a/../b" is refused at its second part, while "a..b" is an
        // ordinary name.
        if (n.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// --- The reader ---------------------------------------------------------------------------

// Tags of a file, one after the other, with their attributes and content.
struct TGameDialog::TReader {
    // Keeps references to both arguments, so the lines have to outlive the reader.
    TReader(const TGameDialog& owner, const std::vector<std::string>& lines) : Owner(owner), Lines(lines) {}

    // The next readable tag; false at the end of the lines.
    bool Read()
    {
        for (;;) {
            if (!HaveLine) {
                if (Next >= Lines.size()) return false;
                Buffer = Lines[Next++];
                // Comments go before tags are looked for, so "//" inside a cue text or a quoted
                // value ends the line as well.
                const size_t comment = Buffer.find("//");
                if (comment != std::string::npos) Buffer.resize(comment);
                HaveLine = true;
            }
            const size_t lt = Buffer.find('<');
            const size_t gt = Buffer.find('>');
            // A tag has to open and close on one line. Whatever is left without a full tag is
            // dropped, so content does not carry over to the next line.
            if (lt == std::string::npos || gt == std::string::npos || gt < lt) {
                HaveLine = false;
                continue;
            }
            const std::string text = Buffer.substr(lt + 1, gt - lt - 1);
            const std::string after = Buffer.substr(gt + 1);
            const size_t blank = text.find(' ');
            // Without a blank there are no attributes. A blank right after the "<" also counts as
            // none, and stays part of the tag name.
            const bool bare = blank == std::string::npos || blank == 0;
            Tag = AsciiUpper(bare ? text : text.substr(0, blank));
            if (Tag == "SCRIPT") {
                // Lua code may hold "<" as an operator, so a script runs up to its closing tag, or
                // to the end of the line when the first "</" is not that tag. The rest of the line
                // is given up, so a SCRIPT has to come last on its line.
                const size_t close = after.find("</");
                const bool closed = close != std::string::npos && AsciiUpper(after.substr(close, 9)) == "</SCRIPT>";
                Content = closed ? after.substr(0, close) : after;
                HaveLine = false;
            } else {
                // Other content ends at the next tag, which stays in Buffer for the next call.
                // From <CUE label="x">Hi<SCRIPT> comes Tag "CUE" and Content "Hi", with "<SCRIPT>"
                // left over.
                const size_t next = after.find('<');
                Content = after.substr(0, next);
                if (next == std::string::npos)
                    HaveLine = false;
                else
                    Buffer = after.substr(next);
            }
            // Buffer and HaveLine have moved on by now, so a tag with bad attributes is logged and
            // passed over, not read again.
            if (ParseAttributes(bare ? std::string() : text.substr(blank + 1))) return true;
            DialogLog("Ошибка синтаксиса диалога " + Shown(Owner.Name_) + ". Ошибка в описании параметра тега");
        }
    }

    // The value of the first attribute of that name, "" when there is none.
    std::string Attr(const char* name) const
    {
        // Names were stored in capitals, so callers have to ask in capitals. Values keep the case
        // of the file.
        for (const auto& [n, v] : Attrs)
            if (n == name) return v;
        return {};
    }
    bool Has(const char* name) const
    {
        // Tells a missing attribute from one with an empty value, which Attr cannot; LoadDialog
        // keeps its default name and author when the attribute is missing.
        return std::any_of(Attrs.begin(), Attrs.end(), [&](const auto& a) { return a.first == name; });
    }
    TDialogScript Script(TGameDialog* owner) const
    {
        return {owner, Content, Attr("TYPE"), Attr("SRC"), Attr("LABEL")};
    }

    const TGameDialog& Owner;
    const std::vector<std::string>& Lines;
    size_t Next = 0;
    bool HaveLine = false;
    std::string Buffer;  // what is left of the current line
    // In capitals; a closing tag keeps its leading slash, which ReadLevel looks for.
    std::string Tag;
    std::vector<std::pair<std::string, std::string>> Attrs;
    std::string Content;
    bool Cut = false;  // a level was still open at the end of the lines

private:
    // name="value" pairs; false for a value without its closing quote.
    bool ParseAttributes(const std::string& s)
    {
        // Cleared first, so a tag without attributes does not inherit those of the tag before it.
        Attrs.clear();
        bool noted = false;
        size_t p = 0;
        while (p < s.size()) {
            const size_t eq = s.find('=', p);
            // Text left over without an equals sign is ignored and does not fail the tag.
            if (eq == std::string::npos) break;
            const size_t open = s.find('"', eq + 1);
            if (open == std::string::npos) return false;
            const size_t close = s.find('"', open + 1);
            if (close == std::string::npos) return false;
            if (static_cast<int>(Attrs.size()) < MaxAttributes) {
                Attrs.emplace_back(AsciiUpper(TrimBlanks(s.substr(p, eq - p))), s.substr(open + 1, close - open - 1));
            } else if (!noted) {
                // The reader keeps 8: more would have run over its table.
                DialogLog("TGameDialog: tag <" + Tag + "> of dialog " + Shown(Owner.Name_) +
                          " holds more than 8 attributes; the rest are skipped");
                noted = true;
            }
            // Steps over the closing quote and one separator. In label="a" jump="b" the quote
            // closes at 8 and the next name starts at 10.
            p = close + 2;
        }
        return true;
    }
};

// Keeps the elements a running call may still hold alive, and tells a call
// that a script has loaded another dialog under it.
struct TGameDialog::TBusy {
    // The generation the outer call works on is saved here, as calls nest when a script calls back
    // into the player.
    explicit TBusy(TGameDialog& d) : D(d), SavedExpected(d.Expected_)
    {
        ++D.Busy_;
        D.Expected_ = D.Generation_;
    }
    ~TBusy()
    {
        // Gives the outer call its own generation back. If it worked on 1 and a script loaded
        // dialog 2 under it, its next AfterLua sees 2 against 1 and unwinds.
        D.Expected_ = SavedExpected;
        // Outer calls may still hold pointers into a forgotten dialog, so its elements are freed
        // when the outermost call ends, not earlier.
        if (--D.Busy_ == 0) D.Retired_.clear();
    }
    // A copy would lower Busy_ a second time without having raised it.
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;
    TGameDialog& D;
    uint32_t SavedExpected;
};

// --- Loading ------------------------------------------------------------------------------

TGameDialog::TGameDialog()
{
    // Creates the two root levels, so DialogTree and ReplyTree have something to return before the
    // first load.
    Forget();
}

TGameDialog::~TGameDialog() = default;

void TGameDialog::Forget()
{
    // A script of the running call may have loaded this dialog: the call still
    // holds elements of the old one until it returns.
    if (Busy_ > 1)
        for (auto& e : Elements_) Retired_.push_back(std::move(e));
    Elements_.clear();
    // The order fixes the indexes: 0 is the root of the dialog tree, 1 that of the reply tree, and
    // the rest of the code relies on both being there.
    NewElement(TDialogElementKind::Level, nullptr);
    NewElement(TDialogElementKind::Level, nullptr);
    Library_.clear();
    Characters_.clear();
    Name_ = "NoName";
    Author_ = "Unknow";
    Current_ = nullptr;
    // Answers name elements of the forgotten dialog.
    Data_ = TDialogData();
    // A fresh record holds zeros here, and 0 would name the dialog root; -1 stands for no element.
    Data_.AnswerElements.fill(-1);
}

TDialogElement* TGameDialog::NewElement(TDialogElementKind kind, TDialogElement* parent)
{
    auto e = std::make_unique<TDialogElement>();
    e->Kind = kind;
    // The index is the table size before the element goes in. Elements are held by pointer, so
    // Parent and Children stay valid when the table grows.
    e->Index = static_cast<int>(Elements_.size());
    e->Parent = parent;
    if (parent) parent->Children.push_back(e.get());
    Elements_.push_back(std::move(e));
    return Elements_.back().get();
}

const TDialogElement* TGameDialog::Element(int index) const
{
    // An answer without an element carries -1 and comes out as nullptr here.
    if (index < 0 || index >= static_cast<int>(Elements_.size())) return nullptr;
    return Elements_[static_cast<size_t>(index)].get();
}

bool TGameDialog::ReadFileLines(const std::string& name, std::vector<std::string>& lines) const
{
    // Emptied before any check, so a failed read leaves no lines behind; RunScript counts on this
    // and ignores the result.
    lines.clear();
    if (name.empty()) return false;
    if (!StaysInside(name)) {
        // Dialog files are outside input: they name only files of their folder.
        DialogLog("TGameDialog: file name leaves the dialog folder, read as missing: " + Shown(name));
        return false;
    }
    std::string text;
    // Folder and name are joined as they are, so the folder has to end with its own separator.
    if (!fs::ReadFile(DialogDir_ + name, text)) return false;
    lines = SplitLines(text);
    return true;
}

int TGameDialog::LoadDialog(const std::string& file, const std::string& group, const std::string& person)
{
    if (TooDeep()) return 252;
    TBusy busy(*this);
    std::vector<std::string> lines;
    // Checked before Forget: a missing file leaves the current dialog as it was, while the 254 and
    // 253 returns below leave an empty one.
    if (!ReadFileLines(file, lines)) {
        DialogLog("Ошибка загрузки файла диалога. Файл не найден");
        return 255;
    }
    Forget();
    // Raising the generation makes outer calls notice the load; setting Expected_ along with it
    // keeps this call from taking its own load for a foreign one.
    Expected_ = ++Generation_;
    try {
        TReader r(*this, lines);
        // The log lines name no file: the data's author gets the name.
        if (!r.Read() || r.Tag != "HEAD") {
            DialogLog("Ошибка загрузки файла диалога. Файл не содержит тег <HEAD>");
            ReportDamagedFile(Shown(DialogDir_ + file), "no <HEAD> tag (dialog not loaded)");
            return 254;
        }
        if (r.Has("NAME")) Name_ = r.Attr("NAME");
        if (r.Has("AUTH")) Author_ = rtl::LowerCase(r.Attr("AUTH"));
        if (!r.Read() || r.Tag != "DIALOG") {
            DialogLog("Ошибка загрузки файла диалога. Файл не содержит тег <DIALOG>");
            ReportDamagedFile(Shown(DialogDir_ + file), "no <DIALOG> tag (dialog not loaded)");
            return 253;
        }
        // INCLUDES counts when it is the first attribute of the tag. The characters have to be
        // known before Enter, as Say looks the speaker up among them.
        if (!r.Attrs.empty() && r.Attrs[0].first == "INCLUDES") ReadIncludes(file, r.Attrs[0].second, group, person);
        ReadSections(r);
        if (r.Cut) ReportDamagedFile(Shown(DialogDir_ + file), "cut short: a <LEVEL> is not closed at the end of the file");
        Current_ = Elements_[0].get();
        // Starts the dialog at once: the first available level is entered, and its scripts run
        // inside this call.
        Enter(*Current_);
    } catch (const EReloaded&) {
        // A script loaded another dialog meanwhile; that one stands.
    }
    return 0;
}

// Entries are split at commas, each either an id alone or id=group.person. With "bob=town.guard,
// ann", bob gets group "town" and person "guard", while ann takes the group and person given by
// the caller.
void TGameDialog::ReadIncludes(const std::string& file, const std::string& list, const std::string& group,
                               const std::string& person)
{
    size_t pos = 0;
    bool last = false;
    while (!last) {
        const size_t comma = list.find(',', pos);
        last = comma == std::string::npos;
        const std::string entry = TrimBlanks(list.substr(pos, last ? std::string::npos : comma - pos));
        const std::string rest = last ? std::string() : list.substr(comma + 1);
        pos = last ? list.size() : comma + 1;
        // An empty entry, as between two commas, is passed over without using up a place.
        if (entry.empty()) continue;
        if (static_cast<int>(Characters_.size()) == DialogMaxCharacters) {
            // The table holds 21: more would write past it.
            DialogLog("TGameDialog: dialog " + Shown(Name_) + " names more than 21 characters; skipped: " +
                      Shown(entry));
            continue;
        }
        TDialogCharacter ch;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            const size_t dot = entry.find('.', eq + 1);
            // Without the dot the rest of the list is given up; characters read so far stay.
            if (dot == std::string::npos) {
                ReportError("function TGameDialog.LoadDialog fault - wrong NPC data in script " + Shown(file) +
                                ". Check tag \"<dialog includes=...",
                            "mhl");
                return;
            }
            ch.Id = entry.substr(0, eq);
            ch.Group = entry.substr(eq + 1, dot - eq - 1);
            ch.Person = entry.substr(dot + 1);
        } else {
            ch.Id = entry;
            ch.Group = group;
            ch.Person = person;
        }
        const std::vector<std::string> items =
            LuaEvalList("getPersFace(" + LuaQuote(ch.Group) + "," + LuaQuote(ch.Person) + ")");
        // Has to come before the table is touched: the Lua call may have loaded another dialog,
        // and the character would end up in that one.
        AfterLua();
        // Exactly three values are expected, in the order name, head, duty. The character joins
        // the table when complete, so no half-filled one is left there.
        if (items.size() != 3) {
            ReportError(last ? "function TGameDialog.LoadDialog fault: invalid NPC data -" + Shown(entry)
                             : "function TGameDialog.LoadDialog fault: invalid NPC data or \"getPersFace\" fault - " +
                                   Shown(rest),
                        "mhl");
            return;
        }
        ch.Name = items[0];
        ch.Head = items[1];
        ch.Duty = items[2];
        Characters_.push_back(std::move(ch));
    }
}

void TGameDialog::ReadSections(TReader& r)
{
    while (r.Read()) {
        if (r.Tag == "LEVEL" || r.Tag == "ANSWERS") {
            // LEVEL sections hang under root 0 and ANSWERS sections under root 1; both are read by
            // the same code.
            TDialogElement* level = NewElement(TDialogElementKind::Level, Elements_[r.Tag == "LEVEL" ? 0 : 1].get());
            level->Label = r.Attr("LABEL");
            level->Auth = rtl::LowerCase(r.Attr("AUTH"));
            ReadLevel(r, level);
        } else if (r.Tag == "LIBRARY") {
            // A library runs to the end of the file, so sections written after it are not read.
            while (r.Read())
                if (r.Tag == "SCRIPT") Library_.push_back(r.Script(this));
            return;
        }
    }
}

void TGameDialog::ReadLevel(TReader& r, TDialogElement* level)
{
    // A stack, not recursion: a file may nest levels as deep as it likes.
    struct TOpen {
        TDialogElement* Level;    // nullptr for a level being skipped
        TDialogElement* LastCue;
    };
    std::vector<TOpen> open{{level, nullptr}};
    // A level running to the end of the file ends there.
    bool more = true;
    // The stack is tested before reading: once the section's level is closed, no further tag is
    // taken, and the next one is left for ReadSections.
    while (!open.empty() && (more = r.Read())) {
        // Any closing tag ends the innermost open level, whatever its name. Cues therefore go
        // without one; their text ends at the next tag or the end of the line.
        if (!r.Tag.empty() && r.Tag[0] == '/') {
            open.pop_back();
            continue;
        }
        // Adding to the stack may move its entries, so top must not be used after a push_back.
        TOpen& top = open.back();
        if (!top.Level) {
            // Levels inside a skipped one are still counted, so their closing tags do not end the
            // outer level too early.
            if (r.Tag == "LEVEL") open.push_back({nullptr, nullptr});
            continue;
        }
        if (r.Tag == "CUE") {
            TDialogElement* cue = NewElement(TDialogElementKind::Cue, top.Level);
            cue->Label = r.Attr("LABEL");
            cue->Jump = r.Attr("JUMP");
            cue->Default = r.Attr("DEFAULT");
            cue->At = r.Attr("AT");
            cue->Type = r.Attr("TYPE");
            cue->Text = r.Content;
            // Scripts and nested levels that follow belong to this cue until the next one is read.
            top.LastCue = cue;
        } else if (r.Tag == "SCRIPT") {
            // Before the level's first cue there is no cue to attach to.
            (top.LastCue ? top.LastCue : top.Level)->Scripts.push_back(r.Script(this));
        } else if (r.Tag == "LEVEL") {
            if (!top.LastCue) {
                // A nested level hangs under a cue; there is none yet.
                DialogLog("TGameDialog: dialog " + Shown(Name_) + ": a level before the first cue of level \"" +
                          Shown(top.Level->Label) + "\" is skipped");
                open.push_back({nullptr, nullptr});
                continue;
            }
            TDialogElement* nested = NewElement(TDialogElementKind::Level, top.LastCue);
            nested->Label = r.Attr("LABEL");
            nested->Auth = rtl::LowerCase(r.Attr("AUTH"));
            open.push_back({nested, nullptr});
        }
    }
    if (!more && !open.empty()) r.Cut = true;
}

// --- Scripts and texts --------------------------------------------------------------------

bool TGameDialog::TooDeep() const
{
    // A script that loads its own dialog, or takes an answer from an action,
    // would recurse until the stack ran out.
    if (Busy_ < MaxNesting) return false;
    DialogLog("TGameDialog: dialog scripts nest dialog calls more than 16 deep; the call is refused");
    return true;
}

void TGameDialog::AfterLua() const
{
    // Thrown through the walking methods up to LoadDialog or ChooseAnswer, so the old call does
    // not write its speaker or answers into the record of the new dialog.
    if (Generation_ != Expected_) throw EReloaded();
}

bool TGameDialog::Available(const TDialogElement& e)
{
    for (const TDialogScript& s : e.Scripts)
        if (s.Type == "CONDITION") return RunScript(s);
    return true;
}

void TGameDialog::RunActions(const TDialogElement& e)
{
    // Actions run in file order.
    for (size_t i = 0; i < e.Scripts.size(); ++i)
        if (e.Scripts[i].Type != "CONDITION") RunScript(e.Scripts[i]);
}

// The result has a meaning for CONDITION scripts; an action gives false, whatever it did.
bool TGameDialog::RunScript(const TDialogScript& s)
{
    std::string code;
    if (!s.Src.empty()) {
        // The library is searched first, and Src is taken as a file name when no library script
        // has that label.
        const auto lib = std::find_if(Library_.begin(), Library_.end(),
                                      [&](const TDialogScript& l) { return l.Label == s.Src; });
        if (lib != Library_.end()) {
            // The shared code goes ahead of the script's own text. Lua takes "\r" as a line end,
            // so a comment on the last shared line does not swallow what follows.
            code = lib->Text + "\r";
        } else {
            std::vector<std::string> lines;
            ReadFileLines(s.Src, lines);
            for (const std::string& line : lines) code += line + "\r";
        }
    }
    code += s.Text;
    if (s.Type != "CONDITION") {
        if (LuaMachine) LuaMachine->RunCommand(code);
        AfterLua();
        return false;
    }
    // These two are answered without Lua, even when Src has brought in code.
    if (s.Text == "TRUE") return true;
    if (s.Text == "FALSE") return false;
    // Without a Lua machine, conditions other than TRUE are false and actions are skipped.
    if (!LuaMachine) return false;
    // a is set as the reader always set it, but a code that does not compile
    // or raises an error would leave a="" there, which is true: a broken
    // condition would open its branch. The flag tells that it ran.
    LuaMachine->RunCommand("dialog_condition=nil");
    // The code has to start with an expression, as it is put behind "a=": hp>5 becomes a=hp>5. In
    // Lua nil and false count as false, and 0 as true.
    LuaMachine->RunCommand("a=" + code + "\ndialog_condition=a and 1 or 0");
    AfterLua();
    const std::string result = LuaEvalStr("dialog_condition");
    if (result.empty()) {
        DialogLog("TGameDialog: CONDITION of dialog " + Shown(Name_) + " failed, taken as false: " + Shown(code));
        return false;
    }
    return result == "1";
}

std::string TGameDialog::ReplaceVars(const std::string& text)
{
    std::string out = text;
    for (int n = 0;; ++n) {
        // The search starts over from the front each time, so a value that itself holds a [name]
        // is resolved too.
        const size_t open = out.find('[');
        if (open == std::string::npos) break;
        const size_t close = out.find(']', open + 1);
        // An opening bracket without a closing one ends the work, and the text stays as it is from
        // there.
        if (close == std::string::npos) break;
        if (n == MaxReplacements) {
            // A DialogVar answer holding [x] would be replaced for ever.
            DialogLog("TGameDialog: dialog " + Shown(Name_) + ": [name] replacement stopped after 256 in: " +
                      Shown(text));
            break;
        }
        const std::string value = LuaEvalStr2("DialogVar(" + LuaQuote(out.substr(open + 1, close - open - 1)) + ")");
        AfterLua();
        // In "Hi [name]!" the brackets are at 3 and 8, so 6 characters give way to the answer of
        // DialogVar("name").
        out.replace(open, close - open + 1, value);
    }
    return out;
}

std::string TGameDialog::ElementText(TDialogElement& e)
{
    // One line is picked per cue and kept in its Text, so the cue reads the same each time until
    // the dialog is loaded again.
    if (!e.Default.empty() && !e.RandomChosen) {
        std::vector<std::string> lines;
        if (ReadFileLines(e.Default, lines) && !lines.empty() && lines[0].find("RANDOM") != std::string::npos) {
            // The first line is the header and is not counted; the 1 + below steps over it. A file
            // with nothing but the header makes the text empty.
            size_t count = lines.size() - 1;
            if (count > MaxRandomLines) {
                DialogLog("TGameDialog: random file " + Shown(e.Default) + " holds more than 100 lines; the rest are skipped");
                count = MaxRandomLines;
            }
            e.Text = count ? lines[1 + rtl::Random(static_cast<uint32_t>(count))] : std::string();
            e.RandomChosen = true;
        }
    }
    // The element keeps its [name] parts, so each showing asks for the current values.
    return ReplaceVars(e.Text);
}

// --- Walking the dialog ------------------------------------------------------------------

namespace {

TDialogElement* FirstCue(const TDialogElement& level)
{
    for (TDialogElement* c : level.Children)
        if (c->Kind == TDialogElementKind::Cue) return c;
    return nullptr;
}

bool HasSpeaker(const TDialogElement& level)
{
    // A level without AUTH holds the player's answers, and much of the walk turns on this.
    return !level.Auth.empty();
}

}  // namespace

void TGameDialog::ClearAnswers()
{
    Data_.AnswerCount = 0;
    Data_.AnswerTexts.fill({});
    Data_.AnswerElements.fill(-1);
    Data_.AnswerTypes.fill({});
}

void TGameDialog::AddAnswer(const std::string& text, const TDialogElement* e, const std::string& type)
{
    if (Data_.AnswerCount == DialogMaxAnswers) {
        // The record holds 21: more would write past it.
        DialogLog("TGameDialog: dialog " + Shown(Name_) + " offers more than 21 answers; skipped: " + Shown(text));
        return;
    }
    // The count before the raise is the free slot, so the three arrays stay in step.
    const size_t i = static_cast<size_t>(Data_.AnswerCount++);
    Data_.AnswerTexts[i] = text;
    Data_.AnswerElements[i] = e ? e->Index : -1;
    Data_.AnswerTypes[i] = type;
}

void TGameDialog::Enter(TDialogElement& e)
{
    for (TDialogElement* c : e.Children) {
        // The first available child is taken and the rest are not asked. When none is available,
        // the record stays untouched.
        if (!Available(*c)) continue;
        RunActions(*c);
        if (HasSpeaker(*c)) {
            if (TDialogElement* cue = FirstCue(*c)) Speak(*cue);
        } else {
            SetAnswers(*c);
        }
        return;
    }
}

void TGameDialog::Speak(TDialogElement& cue)
{
    const TDialogElement* level = cue.Parent;
    if (!level) return;
    const auto from = std::find(level->Children.begin(), level->Children.end(), &cue);
    TDialogElement* lastCue = nullptr;
    for (auto it = level->Children.begin(); it != level->Children.end(); ++it) {
        if ((*it)->Kind != TDialogElementKind::Cue) continue;
        lastCue = *it;
        // Cues before the given one are passed over without running their conditions.
        if (it >= from && Available(**it)) {
            Say(**it);
            return;
        }
    }
    // With no cue available, the last one of the level is said in spite of its condition. Starting
    // from B in A, B, C, with B and C both false, C is said.
    if (lastCue) Say(*lastCue);
}

void TGameDialog::Say(TDialogElement& cue)
{
    // Actions come before the text is built and the next branch is chosen, so what they set in Lua
    // counts for both.
    RunActions(cue);
    if (const TDialogElement* level = cue.Parent)
        for (const TDialogCharacter& ch : Characters_)
            if (ch.Id == level->Auth) {
                // When no character has the level's id, the previous speaker stays.
                Data_.Speaker = ch;
                break;
            }
    Data_.Cue = ElementText(cue);
    // A jump goes before child levels. The target is just looked at here: if a character speaks
    // there, the player gets a single answer to go on, and ChooseAnswer makes the jump; if it
    // holds answers, they are shown with this cue.
    if (!cue.Jump.empty()) {
        TDialogElement* target = FindLabelMutable(cue.Jump);
        if (!target) {
            // Going on would walk from an element that is not there.
            ReportError("TGameDialog.JumpToNextDialog fault - label not found: \"" + Shown(cue.Jump) +
                            "\". Check script " + Shown(Name_),
                        "mhl");
            return;
        }
        const TDialogElement* level = target->Kind == TDialogElementKind::Level ? target : target->Parent;
        if (!level) return;
        if (HasSpeaker(*level))
            Continue(cue);
        else
            SetAnswers(*level);
        return;
    }
    if (!cue.Children.empty()) {
        for (TDialogElement* c : cue.Children) {
            if (c->Kind != TDialogElementKind::Level || !Available(*c)) continue;
            if (HasSpeaker(*c))
                Continue(cue);
            else
                SetAnswers(*c);
            return;
        }
        return;
    }
    ClearAnswers();
    // Neither a jump nor children: the dialog ends here. Unless the cue has a type, taking this
    // answer makes ChooseAnswer return false.
    AddAnswer(EndText(), &cue, cue.Type);
}

void TGameDialog::Continue(const TDialogElement& cue)
{
    ClearAnswers();
    // The answer names the cue itself, so taking it follows the cue's jump or child levels.
    AddAnswer(NextText(), &cue, cue.Type);
}

void TGameDialog::SetAnswers(const TDialogElement& level)
{
    ClearAnswers();
    std::vector<std::string> lines;
    for (TDialogElement* c : level.Children) {
        if (c->Kind != TDialogElementKind::Cue || !Available(*c)) continue;
        // A cue whose file starts with a NORMAL header stands for the answers in that file, and
        // its own text is not shown.
        if (!c->Default.empty() && ReadFileLines(c->Default, lines) && !lines.empty() &&
            AsciiUpper(lines[0]).find("NORMAL") != std::string::npos) {
            AddAnswersFile(lines);
            continue;
        }
        AddAnswer(ElementText(*c), c, c->Type);
    }
}

void TGameDialog::AddAnswersFile(const std::vector<std::string>& lines)
{
    // The first line is the header.
    for (size_t i = 1; i < lines.size(); ++i) {
        if (TrimBlanks(lines[i].substr(0, lines[i].find("//"))).empty()) continue;  // blank or comment
        const std::vector<std::string> one{lines[i]};
        TReader r(*this, one);
        const bool cue = r.Read() && r.Tag == "CUE";
        // Copied now, as the next Read overwrites content and attributes.
        const std::string text = r.Content;
        const std::string type = r.Attr("TYPE");
        if (!cue || !r.Read() || r.Tag != "SCRIPT") {
            // Each line is a CUE and the SCRIPT that keeps it.
            DialogLog("TGameDialog: answers file line without CUE or SCRIPT skipped: " + Shown(lines[i]));
            continue;
        }
        // Only a CONDITION that holds adds the answer: <CUE type="bye">Bye<SCRIPT
        // type="CONDITION">TRUE</SCRIPT> gives "Bye" of type "bye". No element stands behind it,
        // so its type is what ChooseAnswer goes by.
        if (RunScript(r.Script(this))) AddAnswer(text, nullptr, type);
    }
}

void TGameDialog::Reply(const std::string& type)
{
    ClearAnswers();
    for (TDialogElement* level : Elements_[1]->Children) {
        // A reply comes from a level of whoever spoke last. The first cue whose At equals the type
        // is said, without asking its condition.
        if (level->Auth != Data_.Speaker.Id) continue;
        for (TDialogElement* c : level->Children)
            if (c->Kind == TDialogElementKind::Cue && c->At == type) {
                Say(*c);
                return;
            }
    }
}

bool TGameDialog::JumpToLabel(const std::string& label)
{
    TDialogElement* e = FindLabelMutable(label);
    if (!e) {
        ReportError("TGameDialog.JumpToNextDialog fault - label not found: \"" + Shown(label) + "\". Check script " +
                        Shown(Name_),
                    "mhl");
        return false;
    }
    if (e->Kind == TDialogElementKind::Level) {
        if (!HasSpeaker(*e)) {
            SetAnswers(*e);
        } else if (TDialogElement* cue = FirstCue(*e)) {
            // A jump to a level goes straight to its cues; the level's own condition and actions,
            // which Enter would run, are left out.
            Speak(*cue);
        }
        return true;
    }
    // For a cue of a speaking level, the search for an available cue starts at that cue. For an
    // answer, the whole level it belongs to is offered.
    const TDialogElement* level = e->Parent;
    if (level && HasSpeaker(*level))
        Speak(*e);
    else if (level)
        SetAnswers(*level);
    return true;
}

TDialogElement* TGameDialog::FindLabelMutable(const std::string& label)
{
    // Depth first, each element before its children; a stack, as levels nest
    // as deep as the file likes.
    std::vector<TDialogElement*> todo{Elements_[0].get()};
    while (!todo.empty()) {
        TDialogElement* e = todo.back();
        todo.pop_back();
        if (e->Label == label) return e;
        // Pushed last to first, so the first child is taken off next, and of two equal labels the
        // earlier in the file wins.
        for (auto it = e->Children.rbegin(); it != e->Children.rend(); ++it) todo.push_back(*it);
    }
    return nullptr;
}

const TDialogElement* TGameDialog::FindLabel(const std::string& label) const
{
    // Casting const away is harmless, as the search changes nothing.
    return const_cast<TGameDialog*>(this)->FindLabelMutable(label);
}

bool TGameDialog::ChooseAnswer(int i)
{
    if (TooDeep()) return false;
    TBusy busy(*this);
    // An index past the answers read a stale answer, or past the 21.
    if (i < 0 || i >= Data_.AnswerCount) return false;
    const size_t at = static_cast<size_t>(i);
    TDialogElement* e = const_cast<TDialogElement*>(Element(Data_.AnswerElements[at]));
    // A copy, because Reply clears the answer arrays before it compares the type.
    const std::string type = Data_.AnswerTypes[at];
    Current_ = e;
    // An answer with neither element nor type leads nowhere. Past this check, an empty type means
    // that e is not null, which the code below relies on.
    if (!e && type.empty()) return false;
    try {
        if (e) RunActions(*e);
        // A type goes before the element's jump and children.
        if (!type.empty()) {
            Reply(type);
            return true;
        }
        if (!e->Jump.empty()) return JumpToLabel(e->Jump);
        if (!e->Children.empty()) {
            Enter(*e);
            return true;
        }
        return false;
    } catch (const EReloaded&) {
        // A script loaded another dialog: that one has started.
        return true;
    }
}

std::string TGameDialog::DataText() const
{
    std::string s = "NPCName=" + Data_.Speaker.Name + "^NPCDuty=" + Data_.Speaker.Duty + "^NPCHead=" +
                    Data_.Speaker.Head + "^NPCCue=" + Data_.Cue + "^";
    // Numbered from 1, as engine_GetDialog counts them: two answers give
    // "Answer_1=...^Answer_2=...^".
    for (int i = 0; i < Data_.AnswerCount; ++i)
        s += "Answer_" + rtl::IntToStr(i + 1) + "=" + Data_.AnswerTexts[static_cast<size_t>(i)] + "^";
    return s;
}

// --- Script functions --------------------------------------------------------------------

// engine_LoadDialog (file, group, person).
int engine_LoadDialog(lua_State* L)
{
    if (LuaArgCount(L) < 3) {
        ReportError("engine_LoadDialog fault - low params", "m");
        return 0;
    }
    if (!GameDialog) return 0;
    const int code = GameDialog->LoadDialog(LuaArgStr(L, 1), LuaArgStr(L, 2), LuaArgStr(L, 3));
    // The code goes to the reporter; the script itself gets no result.
    if (code != 0) ReportError("engine_LoadDialog fault - error code: " + rtl::IntToStr(code), "m");
    return 0;
}

// engine_GetDialog (n): n >= 1 takes answer n; the dialog data text.
int engine_GetDialog(lua_State* L)
{
    const std::string text = LuaArgStr(L, 1);
    // Text that is no number is treated like -1 and refused. With 0 the current data is returned
    // without taking an answer.
    const int32_t n = rtl::ParseInt(text).value_or(-1);
    if (n == -1 || !GameDialog) {
        ReportError("engine_GetDialog fault - wrong param: " + text, "m");
        return 0;
    }
    if (n >= 1 && !GameDialog->ChooseAnswer(n - 1)) {
        // An empty string tells the script that the dialog did not move on, as after its last cue
        // or for a number past the answers.
        LuaPushStr(L, "");
        return 1;
    }
    LuaPushStr(L, GameDialog->DataText());
    return 1;
}
