#pragma once
// The dialog player: branching conversations read from the tagged text
// files of the dialog folder.
//
// - reads a dialog file into its tree of levels and cues, its reply tree of
//   standard answers and its library of shared scripts;
// - asks Lua whether a branch is available (CONDITION scripts), runs the
//   actions attached to elements, resolves [name] parts through DialogVar
//   and the characters through getPersFace;
// - keeps the current speaker, cue and up to 21 answers for the scripts.
// The player owns every element; answers name their element by its index in
// the player's table, so nothing outlives the dialog it came from.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TGameDialog;
struct lua_State;

// A piece of Lua attached to an element, or one of the library's.
struct TDialogScript {
    TGameDialog* Owner = nullptr;
    std::string Text;   // the tag's content: Lua, or "TRUE" / "FALSE"
    std::string Type;   // "CONDITION", or anything else for an action
    std::string Src;    // a library LABEL, or a file of the dialog folder
    std::string Label;  // the name library scripts are found by
};

enum class TDialogElementKind { Level, Cue };

// A level (a speaker's lines, or the player's answers) or one cue of a level.
struct TDialogElement {
    TDialogElementKind Kind = TDialogElementKind::Level;
    int Index = -1;                          // in the player's element table
    TDialogElement* Parent = nullptr;        // owned by the same player
    std::vector<TDialogElement*> Children;   // in file order
    std::vector<TDialogScript> Scripts;      // in file order
    std::string Label;
    std::string Auth;      // levels: the speaker's id, lower-cased; empty for answers
    std::string Text;      // cues: the content
    std::string At;        // cues of the reply tree: the answer type they reply to
    std::string Default;   // cues: a RANDOM text file or an answers file
    std::string Jump;      // cues: the label to go on from
    std::string Type;      // cues: the type of the answer standing for the cue
    bool RandomChosen = false;  // the RANDOM file replaced the text already
};

inline constexpr int DialogMaxAnswers = 21;
inline constexpr int DialogMaxCharacters = 21;

// One character of the dialog.
struct TDialogCharacter {
    std::string Id, Group, Person, Name, Duty, Head;
};

// What the scripts read back.
struct TDialogData {
    TDialogCharacter Speaker;                     // the current speaker
    std::string Cue;                              // the current cue text
    int AnswerCount = 0;
    std::array<std::string, DialogMaxAnswers> AnswerTexts;
    std::array<int, DialogMaxAnswers> AnswerElements{};  // element index, -1 for none
    std::array<std::string, DialogMaxAnswers> AnswerTypes;
};

class TGameDialog {
public:
    TGameDialog();
    ~TGameDialog();
    TGameDialog(const TGameDialog&) = delete;
    TGameDialog& operator=(const TGameDialog&) = delete;

    void SetDialogDir(const std::string& folder) { DialogDir_ = folder; }
    const std::string& DialogDir() const { return DialogDir_; }

    // 0 loaded and started, 255 no such file, 254 the first tag is not HEAD,
    // 253 the second is not DIALOG, 252 refused: called from dialog scripts
    // nested 16 deep. group and person stand for the
    // characters the file names by id alone.
    int LoadDialog(const std::string& file, const std::string& group, const std::string& person);
    // Takes answer i (0 based); true when the dialog moved on.
    bool ChooseAnswer(int i);
    void GetDialogData(TDialogData& out) const { out = Data_; }
    const TDialogData& Data() const { return Data_; }
    // The text engine_GetDialog answers.
    std::string DataText() const;

    const std::string& Name() const { return Name_; }
    const std::string& Author() const { return Author_; }
    const std::vector<TDialogCharacter>& Characters() const { return Characters_; }
    const TDialogElement& DialogTree() const { return *Elements_[0]; }
    const TDialogElement& ReplyTree() const { return *Elements_[1]; }
    const std::vector<TDialogScript>& Library() const { return Library_; }
    const TDialogElement* Element(int index) const;
    const TDialogElement* FindLabel(const std::string& label) const;

private:
    struct TReader;
    struct TBusy;
    struct EReloaded {};

    void Forget();
    TDialogElement* NewElement(TDialogElementKind kind, TDialogElement* parent);
    void ReadIncludes(const std::string& file, const std::string& list, const std::string& group,
                      const std::string& person);
    void ReadSections(TReader& r);
    void ReadLevel(TReader& r, TDialogElement* level);
    bool ReadFileLines(const std::string& name, std::vector<std::string>& lines) const;

    bool Available(const TDialogElement& e);
    void RunActions(const TDialogElement& e);
    bool RunScript(const TDialogScript& s);
    std::string ElementText(TDialogElement& e);
    std::string ReplaceVars(const std::string& text);
    void AfterLua() const;
    bool TooDeep() const;

    void Enter(TDialogElement& e);
    void Speak(TDialogElement& cue);
    void Say(TDialogElement& cue);
    void Continue(const TDialogElement& cue);
    void SetAnswers(const TDialogElement& level);
    void AddAnswersFile(const std::vector<std::string>& lines);
    void AddAnswer(const std::string& text, const TDialogElement* e, const std::string& type);
    void ClearAnswers();
    void Reply(const std::string& type);
    bool JumpToLabel(const std::string& label);
    TDialogElement* FindLabelMutable(const std::string& label);

    std::string DialogDir_;
    std::vector<std::unique_ptr<TDialogElement>> Elements_;  // [0] dialog tree, [1] reply tree
    std::vector<std::unique_ptr<TDialogElement>> Retired_;   // forgotten while a script ran
    std::vector<TDialogScript> Library_;
    std::string Name_ = "NoName";
    std::string Author_ = "Unknow";
    std::vector<TDialogCharacter> Characters_;
    TDialogElement* Current_ = nullptr;
    TDialogData Data_;
    int Busy_ = 0;             // depth of public calls running
    uint32_t Generation_ = 0;  // counts loads, so a load from a script is noticed
    uint32_t Expected_ = 0;    // the generation the running call works on
};

extern TGameDialog* GameDialog;

// The two script functions over the global player.
int engine_LoadDialog(lua_State* L);
int engine_GetDialog(lua_State* L);
