#pragma once
// The engine's text console (global Console):
// - keeps up to 10,000 lines and mirrors every line to Lua (iConsole);
// - runs console lines: a few commands and the reading, listing and setting
//   of the variable lists;
// - runs console files from the program folder.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TConsole {
public:
    // Breaks a message into console lines of at most width interface pixels.
    using TLineWrapper = std::function<std::vector<std::string>(const std::string& text, int32_t width)>;

    static constexpr int32_t MaxLines = 10000;
    static constexpr int32_t WrapWidth = 983;

    TConsole() = default;
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;

    // The text layer hands in its wrapping when it is made (with the
    // desktop); until then messages are dropped. Null drops them again.
    void SetLineWrapper(TLineWrapper wrapper) { Wrapper_ = std::move(wrapper); }
    bool CanShowMessages() const { return static_cast<bool>(Wrapper_); }

    // Nothing to start: the console is ready from module initialisation.
    void Start() {}
    void AddMessage(const std::string& text);
    // Empties the console here and in Lua.
    void Clear();
    // dt in ms: every 1.5 s the Lua side refreshes its scroll position.
    void Tick(float dt);
    void Execute(const std::string& line);
    // Runs the file name in the program folder line by line.
    void ExecuteFile(const std::string& name);
    // The same with another folder in place of the program folder.
    void ExecuteFileIn(const std::string& folder, const std::string& name);

    int32_t LineCount() const { return static_cast<int32_t>(Lines_.size()); }
    // Line 1 .. LineCount().
    const std::string& Line(int32_t n) const { return Lines_.at(static_cast<size_t>(n - 1)); }

private:
    void RunLua(const std::string& text);
    void ListVariables(const std::string& line);
    void ReadOrSetVariable(const std::string& trimmed);

    std::vector<std::string> Lines_;
    float ScrollTimer_ = 0;  // seconds
    TLineWrapper Wrapper_;
};

// Made at module initialisation.
extern TConsole Console;
