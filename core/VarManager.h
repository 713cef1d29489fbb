#pragma once
// Variable lists "sp", "ie" and "ini", the data paths and the display and
// sound record read from config.bin.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

// --- Variable lists -----------------------------------------------------------------

enum class TVarType { Integer, Float, String };

// A variable's value: empty (only a failed Get leaves it so), a signed 32-bit
// integer, a single-precision float or a text. Put keeps the type it is given.
using TVariant = std::variant<std::monostate, int32_t, float, std::string>;

// Three float variables Name.x, Name.y, Name.z.
struct TVarVector {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const TVarVector&, const TVarVector&) = default;
};

// Text form of a value: integers in decimal, floats in their shortest form,
// the empty value as the empty text.
std::string VarToText(const TVariant& v);

// A named list of typed variables, looked up by name ignoring case.
// - declared once with a type; a second Declare keeps the first value;
// - Get and Put of an undeclared name are fatal reports;
// - every list is listed in VarLists while it lives (the console walks them).
class TVarList {
public:
    explicit TVarList(std::string name);
    ~TVarList();
    TVarList(const TVarList&) = delete;
    TVarList& operator=(const TVarList&) = delete;

    const std::string& Name() const { return Name_; }

    void Declare(const std::string& name, TVarType type);
    void DeclareVector(const std::string& name, const TVarVector& v);
    bool Exists(const std::string& name) const;
    // An undeclared name reports "Failed TVarList.Get()\nVariable not found: "
    // + name ("mhl") and leaves v empty.
    void Get(const std::string& name, TVariant& v) const;
    TVariant Get(const std::string& name) const;
    // Replaces the value, type included. An undeclared name reports
    // "Failed TVarList.Put()\nVariable not found: " + name ("mhl").
    void Put(const std::string& name, const TVariant& v);
    void PutVector(const std::string& name, const TVarVector& v);
    void GetVector(const std::string& name, TVarVector& v) const;

    // Declared names in sorted order (ignoring case), for the console.
    std::vector<std::string> Names() const;

private:
    struct TNoCaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::string Name_;
    std::map<std::string, size_t, TNoCaseLess> Names_;  // name -> index into Values_
    std::vector<TVariant> Values_;
};

// Every live TVarList, in the order made.
extern std::vector<TVarList*> VarLists;
extern TVarList spVars;   // "sp": scene and camera settings
extern TVarList ieVars;   // "ie": interface settings
extern TVarList iniVars;  // "ini": window, sound and path settings

// --- Data paths -----------------------------------------------------------------------

// The text of "path.data", ending with "/" when not empty; data files are
// named DataPath + relative name.
extern std::string DataPath;
// DataPath + "profiles/".
extern std::string ProfilesPath;
void InitPaths();

// --- The settings record config.bin -------------------------------------------------

// The 567-byte config.bin record, field by field (offsets in the file).
struct TSetupConfig {
    int32_t Reserved0 = 0;            // 0
    uint8_t Fullscreen = 0;           // 4: 0 windowed, 1 full screen
    uint8_t Reserved5 = 0;            // 5
    uint8_t Sound = 0;                // 6: sound switch
    int32_t DeviceType = 0;           // 7: 1 = hardware
    int32_t Width = 0;                // 11: pixels
    int32_t Height = 0;               // 15: pixels
    int32_t RefreshRate = 0;          // 19: Hz
    int32_t BackBufferFormat = 0;     // 23: 22 = X8R8G8B8
    int32_t Reserved27 = 0;           // 27
    int32_t DepthStencilFormat = 0;   // 31
    std::string AdapterDescription;   // 35: 513 bytes, zero-ended
    int32_t TextureDividerLimit = 0;  // 548
    uint8_t NozzlesEnable = 0;        // 552
    uint8_t ShowLowpoly = 0;          // 553
    uint8_t ShowBSpheres = 0;         // 554
    uint16_t Reserved555 = 0;         // 555
    uint8_t MemLog = 0;               // 557
    int32_t MultiSampleType = 0;      // 558
    int32_t AdapterOrdinal = 0;       // 562
    uint8_t PostProcess = 0;          // 566

    friend bool operator==(const TSetupConfig&, const TSetupConfig&) = default;
};

inline constexpr size_t SetupConfigFileSize = 567;
inline constexpr size_t SetupAdapterDescriptionSize = 513;

extern TSetupConfig SetupConfig;

// What the record starts from when config.bin is missing or damaged: zeros,
// then Reserved0 -1, hardware device, 1024 x 768 at 60 Hz, X8R8G8B8, nozzles on.
TSetupConfig DefaultSetupConfig();

// What the setup tool writes without options: DefaultSetupConfig() in a
// window, with sound, a D24S8 depth buffer and no post-processing.
TSetupConfig SetupToolDefaults();

// A number of the record and the values the setup tool writes into it.
struct TSetupField {
    const char* Name;    // the record's field, as messages name it
    const char* Option;  // the setup tool's option that sets it; nullptr for none
    int64_t Min, Max;
    std::vector<int64_t> Only;  // when not empty, the values allowed
    int64_t (*Get)(const TSetupConfig&);
    void (*Set)(TSetupConfig&, int64_t);
    bool Allows(int64_t v) const;
    // "1 to 32768" or "one of 71, 75, 77, 80".
    std::string RangeText() const;
};
const std::vector<TSetupField>& SetupFields();
// Every field out of its values takes the setup tool's default; one line a
// field says which.
std::vector<std::string> ResetSetupFieldsOutOfRange(TSetupConfig& config);

// The record from exactly SetupConfigFileSize bytes; false for any other size.
// The adapter description ends at its first zero byte or after 513 bytes.
bool DecodeSetupRecord(const std::string& bytes, TSetupConfig& out);
// The 567 bytes of a record; the description is cut to 512 bytes so that it
// always ends with a zero byte.
std::string EncodeSetupRecord(const TSetupConfig& config);

enum class TSetupLoadResult { Ok, Missing, WrongSize, ReadFailed };

// Reads a record file; on anything but Ok, config is left as it was.
// actualSize gets the file's size (-1 when missing).
TSetupLoadResult LoadSetupFile(const std::string& path, TSetupConfig& config,
                               int64_t* actualSize = nullptr);
// Writes a record file through a temporary file and a rename.
bool SaveSetupFile(const std::string& path, const TSetupConfig& config);

// The step that ends the program for a missing or damaged record: starts the
// setup tool "yorv-setup" from the program folder (no shell), writes reason
// to stderr and ends the process with status 1. Replaceable for tests; the
// device creation uses the same step.
using TSetupToolStep = std::function<void(const std::string& reason)>;
TSetupToolStep& StartSetupToolAndEnd();
// The default step (what StartSetupToolAndEnd() holds at start).
void DefaultStartSetupToolAndEnd(const std::string& reason);

// TCore.LoadSetup: fills SetupConfig from fileName (config.bin in the current
// folder). On failure SetupConfig takes DefaultSetupConfig(), then the setup
// tool step runs; the result says what happened (the step normally does not
// return). A record of the right size with fields out of their values is
// read with those fields reset (ResetSetupFieldsOutOfRange), each named on
// stderr and in the log.
TSetupLoadResult LoadSetup(const std::string& fileName = "config.bin");
