/*
 * Keeps the named settings of the lists sp, ie and ini, derives the data paths from them and
 * converts config.bin to and from TSetupConfig. The lists are filled with their declared names
 * during static initialisation; InitPaths reads path.data from ini and so has to run after that
 * value is set. LoadSetup reads the file through LoadSetupFile and DecodeSetupRecord, then checks
 * the numbers against the table of SetupFields. When the file cannot be used, it installs defaults
 * and hands the reason to the step held by StartSetupToolAndEnd.
 */
#include "core/VarManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <type_traits>

#include "core/Errors.h"
#include "platform/fs.h"
#include "platform/rtl.h"
#include "platform/sys.h"

// Defined in this order on purpose: the lists add themselves to VarLists.
std::vector<TVarList*> VarLists;
// Objects of one source file are built in the order of definition and destroyed in reverse, so
// VarLists is there both when these constructors add to it and when their destructors search it.
TVarList spVars("sp");
TVarList ieVars("ie");
TVarList iniVars("ini");

std::string DataPath;
std::string ProfilesPath;
TSetupConfig SetupConfig;

// --- TVarList ----------------------------------------------------------------------

std::string VarToText(const TVariant& v)
{
    if (const auto* i = std::get_if<int32_t>(&v)) return rtl::IntToStr(*i);
    if (const auto* f = std::get_if<float>(&v)) return rtl::FloatToStrShort(*f);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    // Reached for the empty value alone; the other three types have returned above.
    return {};
}

// The map takes two names as the same key when neither is less than the other, so this comparison
// also decides what counts as a duplicate in Declare and a match in Get and Put.
bool TVarList::TNoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return rtl::CompareText(a, b) < 0;
}

TVarList::TVarList(std::string name) : Name_(std::move(name))
{
    VarLists.push_back(this);
}

TVarList::~TVarList()
{
    for (auto it = VarLists.begin(); it != VarLists.end(); ++it) {
        if (*it == this) {
            VarLists.erase(it);
            break;
        }
    }
}

void TVarList::Declare(const std::string& name, TVarType type)
{
    if (Names_.count(name)) return;  // the first declaration keeps its value
    switch (type) {
    case TVarType::Integer: Values_.emplace_back(int32_t{0}); break;
    case TVarType::Float: Values_.emplace_back(0.0f); break;
    case TVarType::String: Values_.emplace_back(std::string()); break;
    }
    // Values_ only grows, so an index stored here stays right for the life of the list. The value
    // is appended first, which makes its index the size less one.
    Names_.emplace(name, Values_.size() - 1);
}

// Unlike Declare, a second call does change the values: the three Declare calls leave existing
// variables alone, but PutVector then overwrites them with v.
void TVarList::DeclareVector(const std::string& name, const TVarVector& v)
{
    Declare(name + ".x", TVarType::Float);
    Declare(name + ".y", TVarType::Float);
    Declare(name + ".z", TVarType::Float);
    PutVector(name, v);
}

bool TVarList::Exists(const std::string& name) const
{
    return Names_.count(name) != 0;
}

void TVarList::Get(const std::string& name, TVariant& v) const
{
    auto it = Names_.find(name);
    if (it == Names_.end()) {
        // Emptied before the report, so the caller finds no stale value in v however the report
        // ends.
        v = std::monostate{};
        ReportError("Failed TVarList.Get()\nVariable not found: " + name, "mhl");
        return;
    }
    v = Values_[it->second];
}

TVariant TVarList::Get(const std::string& name) const
{
    TVariant v;
    Get(name, v);
    return v;
}

void TVarList::Put(const std::string& name, const TVariant& v)
{
    auto it = Names_.find(name);
    if (it == Names_.end()) {
        ReportError("Failed TVarList.Put()\nVariable not found: " + name, "mhl");
        return;
    }
    Values_[it->second] = v;
}

void TVarList::PutVector(const std::string& name, const TVarVector& v)
{
    Put(name + ".x", v.x);
    Put(name + ".y", v.y);
    Put(name + ".z", v.z);
}

// Accepts whatever type Put left in each component: 3 becomes 3.0, a text is parsed, and a text
// that is no number counts as 0. A missing component is reported by Get and, if that returns, is 0
// too.
void TVarList::GetVector(const std::string& name, TVarVector& v) const
{
    float* parts[3] = {&v.x, &v.y, &v.z};
    const char* suffix[3] = {".x", ".y", ".z"};
    for (int i = 0; i < 3; ++i) {
        TVariant c = Get(name + suffix[i]);
        if (const auto* f = std::get_if<float>(&c))
            *parts[i] = *f;
        else if (const auto* n = std::get_if<int32_t>(&c))
            *parts[i] = static_cast<float>(*n);
        else if (const auto* s = std::get_if<std::string>(&c))
            *parts[i] = static_cast<float>(rtl::ParseFloat(*s).value_or(0.0));
        else
            *parts[i] = 0;
    }
}

std::vector<std::string> TVarList::Names() const
{
    std::vector<std::string> out;
    out.reserve(Names_.size());
    for (const auto& [name, index] : Names_) out.push_back(name);
    return out;
}

// --- The declared variables -----------------------------------------------------------

namespace {

// Declare has to come first, as Put refuses an unknown name. Put then sets the default even when
// the name was declared before. DeclareFloat and DeclareStr work the same way.
void DeclareInt(TVarList& list, const char* name, int32_t def = 0)
{
    list.Declare(name, TVarType::Integer);
    list.Put(name, def);
}

void DeclareFloat(TVarList& list, const char* name, float def = 0)
{
    list.Declare(name, TVarType::Float);
    list.Put(name, def);
}

void DeclareStr(TVarList& list, const char* name, const char* def = "")
{
    list.Declare(name, TVarType::String);
    list.Put(name, std::string(def));
}

void DeclareIniVars(TVarList& l)
{
    for (const char* n : {"maxstars", "maxbigstars", "win.x", "win.y", "win.w", "win.h"}) DeclareInt(l, n);
    DeclareInt(l, "sound", -1);
    DeclareInt(l, "sound_log");
    DeclareInt(l, "texture_res", -1);
    DeclareInt(l, "profile");
    DeclareStr(l, "win.caption", "Yorvane");
    DeclareInt(l, "fullscreen", -1);
    for (const char* n : {"fullscreen.w", "fullscreen.h", "loadenv", "loadobj"}) DeclareInt(l, n);
    DeclareStr(l, "path.data");
    for (const char* n : {"hardware_acceleration", "debugkeys", "xmode", "autoSaveIni"}) DeclareInt(l, n);
    DeclareStr(l, "font", "verdana.ttf");
}

void DeclareSpVars(TVarList& l)
{
    DeclareInt(l, "env");
    // Empty braces are a TVarVector with its member defaults, so x, y and z start at 0.
    l.DeclareVector("env.angle", {});
    for (const char* n : {"env.skysphere", "env.stars", "env.bigstars", "env.stars.low", "vis.wiremode",
                          "vis.gwaxis", "vis.cubemode"})
        DeclareInt(l, n);
    DeclareStr(l, "cam.mode");
    for (const char* n : {"cam.from", "cam.to", "cam.ori"}) l.DeclareVector(n, {});
    l.DeclareVector("cam.Up", {0, 0, 1});
    DeclareFloat(l, "cam.fov");
    DeclareFloat(l, "cam.angle");
    DeclareStr(l, "spts");
    DeclareStr(l, "spts2");
}

void DeclareIeVars(TVarList& l)
{
    DeclareInt(l, "fps");
    DeclareFloat(l, "con.h");
    l.DeclareVector("con.color", {});
    l.DeclareVector("con.fontcolor", {});
    DeclareInt(l, "filter");
    DeclareFloat(l, "dx");
    DeclareFloat(l, "dy");
    DeclareFloat(l, "sensitivity");
    DeclareInt(l, "playvideo", 1);
    DeclareInt(l, "maxlag", 1000);
    for (const char* n : {"i_debug", "i_maxloadbar", "i_actions", "i_dialog", "i_fly_mode", "i_instation",
                          "i_navigation", "i_shipcrew", "i_loading", "i_satellites", "i_crewskills", "i_camera",
                          "i_trade", "i_repair", "i_upgrade", "i_sound_off"})
        DeclareInt(l, n);
    DeclareStr(l, "i_local", "rus");
    DeclareInt(l, "i_unitcontrol");
}

// Runs during module initialisation, after the three lists above exist.
[[maybe_unused]] const bool VarsDeclared = [] {
    // The constant exists for the side effect of its initialiser: the variables are declared
    // without anyone having to call a function for it.
    DeclareSpVars(spVars);
    DeclareIeVars(ieVars);
    DeclareIniVars(iniVars);
    return true;
}();

}  // namespace

// --- Paths ----------------------------------------------------------------------------

void InitPaths()
{
    // Both paths are computed afresh on each call, so a changed path.data takes effect at the next
    // one. With "data" they become "data/" and "data/profiles/"; with an empty text, "" and
    // "profiles/", relative to the current folder.
    DataPath = VarToText(iniVars.Get("path.data"));
    // Data files are named DataPath + name: without a separator "data" would
    // turn "Scripts/main.lua" into "dataScripts/main.lua".
    if (!DataPath.empty() && DataPath.back() != '/' && DataPath.back() != '\\') DataPath += '/';
    ProfilesPath = DataPath + "profiles/";
}

// --- config.bin ---------------------------------------------------------------------

TSetupConfig DefaultSetupConfig()
{
    // Fields not set below keep the zeros of the struct, among them Fullscreen, Sound and
    // DepthStencilFormat.
    TSetupConfig c;
    c.Reserved0 = -1;
    c.DeviceType = 1;
    c.Width = 1024;
    c.Height = 768;
    c.RefreshRate = 60;
    c.BackBufferFormat = 22;
    c.TextureDividerLimit = 0;
    c.NozzlesEnable = 1;
    return c;
}

TSetupConfig SetupToolDefaults()
{
    TSetupConfig c = DefaultSetupConfig();
    c.Fullscreen = 0;
    c.Sound = 1;
    c.DepthStencilFormat = 75;  // D24S8
    c.PostProcess = 0;
    return c;
}

namespace {

// The member pointer is a template argument, not a captured value, so each instance is an ordinary
// function whose address fits the Get pointer of TSetupField; SetSetupField does the same for Set.
template <auto Field>
int64_t GetSetupField(const TSetupConfig& c)
{
    return c.*Field;
}

template <auto Field>
void SetSetupField(TSetupConfig& c, int64_t v)
{
    // Narrows to the field's own type without a check: 300 put into a one-byte field would become
    // 44. Ask Allows first for a value from outside.
    c.*Field = static_cast<std::remove_reference_t<decltype(c.*Field)>>(v);
}

template <auto Field>
TSetupField MakeSetupField(const char* name, const char* option, int64_t min, int64_t max,
                           std::vector<int64_t> only = {})
{
    return {name, option, min, max, std::move(only), GetSetupField<Field>, SetSetupField<Field>};
}

}  // namespace

bool TSetupField::Allows(int64_t v) const
{
    // A list of values overrides Min and Max, which is why the format fields can leave both at 0.
    if (!Only.empty()) return std::find(Only.begin(), Only.end(), v) != Only.end();
    return v >= Min && v <= Max;
}

std::string TSetupField::RangeText() const
{
    if (Only.empty()) return std::to_string(Min) + " to " + std::to_string(Max);
    std::string text = "one of ";
    for (size_t i = 0; i < Only.size(); ++i) text += (i ? ", " : "") + std::to_string(Only[i]);
    return text;
}

const std::vector<TSetupField>& SetupFields()
{
    using C = TSetupConfig;
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The Reserved fields and AdapterDescription have no entry here and are therefore never
    // checked or reset; a new numeric field needs a line of its own.
    static const std::vector<TSetupField> fields = {
        MakeSetupField<&C::Fullscreen>("Fullscreen", nullptr, 0, 1),
        MakeSetupField<&C::Sound>("Sound", nullptr, 0, 1),
        // Hardware, reference, software.
        MakeSetupField<&C::DeviceType>("DeviceType", nullptr, 1, 3),
        MakeSetupField<&C::Width>("Width", "width", 1, 32768),
        MakeSetupField<&C::Height>("Height", "height", 1, 32768),
        MakeSetupField<&C::RefreshRate>("RefreshRate", "refresh", 0, 1000),
        // The colour formats a back buffer can have.
        MakeSetupField<&C::BackBufferFormat>("BackBufferFormat", "back-buffer-format", 0, 0, {21, 22, 23, 24, 25}),
        // D32, D24S8, D24X8, D16.
        MakeSetupField<&C::DepthStencilFormat>("DepthStencilFormat", "depth-format", 0, 0, {71, 75, 77, 80}),
        MakeSetupField<&C::TextureDividerLimit>("TextureDividerLimit", "texture-limit", 0, 0x7FFFFFFF),
        MakeSetupField<&C::NozzlesEnable>("NozzlesEnable", nullptr, 0, 1),
        MakeSetupField<&C::ShowLowpoly>("ShowLowpoly", nullptr, 0, 1),
        MakeSetupField<&C::ShowBSpheres>("ShowBSpheres", nullptr, 0, 1),
        MakeSetupField<&C::MemLog>("MemLog", nullptr, 0, 1),
        MakeSetupField<&C::MultiSampleType>("MultiSampleType", "multisample", 0, 16),
        MakeSetupField<&C::AdapterOrdinal>("AdapterOrdinal", "adapter", 0, 64),
        MakeSetupField<&C::PostProcess>("PostProcess", nullptr, 0, 1),
    };
    return fields;
}

std::vector<std::string> ResetSetupFieldsOutOfRange(TSetupConfig& config)
{
    // Each number in these defaults passes its own check in SetupFields. DefaultSetupConfig()
    // would not do, as its depth format of 0 is not among the allowed 71, 75, 77 and 80.
    const TSetupConfig defaults = SetupToolDefaults();
    std::vector<std::string> lines;
    for (const TSetupField& f : SetupFields()) {
        // Taken before Set so that the message can name the bad value. A stored Width of -1 gives
        // "Width is -1, not 1 to 32768" and becomes 1024.
        const int64_t v = f.Get(config);
        if (f.Allows(v)) continue;
        f.Set(config, f.Get(defaults));
        lines.push_back("config.bin: " + std::string(f.Name) + " is " + std::to_string(v) + ", not " + f.RangeText() +
                        "; the setup tool's default " + std::to_string(f.Get(defaults)) + " is used");
    }
    return lines;
}

namespace {

// Field-by-field little-endian reader over a buffer whose size was checked.
class TRecordReader {
public:
    // Holds a reference, so the bytes must outlive the reader. The offsets are not checked here;
    // DecodeSetupRecord checks the total size before it makes one.
    explicit TRecordReader(const std::string& b) : B_(b) {}
    // Through uint8_t, because a plain char may be signed and a byte of FF would then spread its
    // sign over the higher bytes in U16 and I32.
    uint8_t U8(size_t off) const { return static_cast<uint8_t>(B_[off]); }
    uint16_t U16(size_t off) const { return static_cast<uint16_t>(U8(off) | (U8(off + 1) << 8)); }
    int32_t I32(size_t off) const
    {
        // Lowest byte first: 00 04 00 00 gives 1024, and FF FF FF FF gives -1 after the cast.
        uint32_t v = uint32_t(U8(off)) | uint32_t(U8(off + 1)) << 8 | uint32_t(U8(off + 2)) << 16 |
                     uint32_t(U8(off + 3)) << 24;
        return static_cast<int32_t>(v);
    }
    std::string Text(size_t off, size_t max) const
    {
        // No zero byte inside the field: the text stops at its end, never
        // past it into the following fields.
        const char* p = B_.data() + off;
        const void* z = std::memchr(p, 0, max);
        return std::string(p, z ? static_cast<const char*>(z) - p : max);
    }
private:
    const std::string& B_;
};

class TRecordWriter {
public:
    // Starts as zeros over the full record, which Text relies on for its ending zero byte.
    TRecordWriter() : B_(SetupConfigFileSize, '\0') {}
    void U8(size_t off, uint8_t v) { B_[off] = static_cast<char>(v); }
    void U16(size_t off, uint16_t v)
    {
        U8(off, v & 0xFF);
        U8(off + 1, v >> 8);
    }
    void I32(size_t off, int32_t value)
    {
        const auto v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) U8(off + i, static_cast<uint8_t>(v >> (8 * i)));
    }
    void Text(size_t off, size_t max, const std::string& s)
    {
        // Copies at most max - 1 characters and writes no terminator: for the description that is
        // 512, and the last of its 513 bytes stays zero from the constructor.
        const size_t n = std::min(s.size(), max - 1);
        std::memcpy(&B_[off], s.data(), n);
    }
    // Moves the buffer out, so this has to be the last call on the writer.
    std::string Take() { return std::move(B_); }
private:
    std::string B_;
};

}  // namespace

bool DecodeSetupRecord(const std::string& bytes, TSetupConfig& out)
{
    // The size is the one thing checked; the numbers are taken as they are, and LoadSetup checks
    // their ranges afterwards.
    if (bytes.size() != SetupConfigFileSize) return false;
    TRecordReader r(bytes);
    TSetupConfig c;
    // The file is packed, with numbers at odd offsets such as 7 and 11, while the struct in memory
    // is padded and holds a std::string. Hence the fields are read one by one and not copied as a
    // block.
    c.Reserved0 = r.I32(0);
    c.Fullscreen = r.U8(4);
    c.Reserved5 = r.U8(5);
    c.Sound = r.U8(6);
    c.DeviceType = r.I32(7);
    c.Width = r.I32(11);
    c.Height = r.I32(15);
    c.RefreshRate = r.I32(19);
    c.BackBufferFormat = r.I32(23);
    c.Reserved27 = r.I32(27);
    c.DepthStencilFormat = r.I32(31);
    c.AdapterDescription = r.Text(35, SetupAdapterDescriptionSize);
    c.TextureDividerLimit = r.I32(548);
    c.NozzlesEnable = r.U8(552);
    c.ShowLowpoly = r.U8(553);
    c.ShowBSpheres = r.U8(554);
    c.Reserved555 = r.U16(555);
    c.MemLog = r.U8(557);
    c.MultiSampleType = r.I32(558);
    c.AdapterOrdinal = r.I32(562);
    c.PostProcess = r.U8(566);
    out = std::move(c);
    return true;
}

std::string EncodeSetupRecord(const TSetupConfig& c)
{
    // The offsets must mirror those in DecodeSetupRecord. Each field starts where the one before
    // ends: the description takes 35 to 547, and the texture limit follows at 548.
    TRecordWriter w;
    w.I32(0, c.Reserved0);
    w.U8(4, c.Fullscreen);
    w.U8(5, c.Reserved5);
    w.U8(6, c.Sound);
    w.I32(7, c.DeviceType);
    w.I32(11, c.Width);
    w.I32(15, c.Height);
    w.I32(19, c.RefreshRate);
    w.I32(23, c.BackBufferFormat);
    w.I32(27, c.Reserved27);
    w.I32(31, c.DepthStencilFormat);
    w.Text(35, SetupAdapterDescriptionSize, c.AdapterDescription);
    w.I32(548, c.TextureDividerLimit);
    w.U8(552, c.NozzlesEnable);
    w.U8(553, c.ShowLowpoly);
    w.U8(554, c.ShowBSpheres);
    w.U16(555, c.Reserved555);
    w.U8(557, c.MemLog);
    w.I32(558, c.MultiSampleType);
    w.I32(562, c.AdapterOrdinal);
    w.U8(566, c.PostProcess);
    return w.Take();
}

TSetupLoadResult LoadSetupFile(const std::string& path, TSetupConfig& config, int64_t* actualSize)
{
    const std::string real = fs::Resolve(path);
    const int64_t size = fs::FileExists(real) ? fs::FileSize(real) : -1;
    // Set before any return, so a caller can report the size for WrongSize as well as -1 for a
    // missing file.
    if (actualSize) *actualSize = size;
    if (size < 0) return TSetupLoadResult::Missing;
    if (size != static_cast<int64_t>(SetupConfigFileSize)) return TSetupLoadResult::WrongSize;
    std::ifstream f(real, std::ios::binary);
    if (!f) return TSetupLoadResult::ReadFailed;
    // One byte more than the record: a file that grew after the size check
    // is damaged too.
    std::string bytes(SetupConfigFileSize + 1, '\0');
    // For a sound file this asks for 568 bytes and gets 567, which sets the stream's fail state.
    // The outcome is therefore judged by gcount: any count but 567 makes the decoding fail.
    f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(f.gcount()));
    if (!DecodeSetupRecord(bytes, config)) return TSetupLoadResult::ReadFailed;
    return TSetupLoadResult::Ok;
}

// Writes the values without checking their ranges; ones outside them are reset when LoadSetup
// reads the file back.
bool SaveSetupFile(const std::string& path, const TSetupConfig& config)
{
    return fs::WriteFileAtomic(path, EncodeSetupRecord(config));
}

void DefaultStartSetupToolAndEnd(const std::string& reason)
{
    const std::string tool = sys::ProgramFolder() + "/yorv-setup";
    const bool started = sys::StartProcess(tool, {});
    std::fprintf(stderr, "%s\n", reason.c_str());
    if (started)
        std::fprintf(stderr, "Started the setup tool %s; run the game again when it has written config.bin.\n",
                     tool.c_str());
    else
        std::fprintf(stderr, "Could not start the setup tool %s; run it to write config.bin.\n", tool.c_str());
    // _Exit neither runs destructors nor promises to flush the C streams, so without these two
    // calls buffered output, the reason included, could be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

TSetupToolStep& StartSetupToolAndEnd()
{
    // Made at the first call, so it is ready whichever source file asks first. The reference lets
    // a caller assign another step in its place.
    static TSetupToolStep step = DefaultStartSetupToolAndEnd;
    return step;
}

TSetupLoadResult LoadSetup(const std::string& fileName)
{
    SetupConfig = TSetupConfig{};
    int64_t size = -1;
    const TSetupLoadResult result = LoadSetupFile(fileName, SetupConfig, &size);
    if (result == TSetupLoadResult::Ok) {
        // A garbled value went on to the window and the device unchecked: a
        // width of minus one or a depth format no device has.
        for (const std::string& line : ResetSetupFieldsOutOfRange(SetupConfig)) {
            std::fprintf(stderr, "%s\n", line.c_str());
            ReportError(line, "l");
        }
        return result;
    }

    // Installed before the step runs, so if a replaced step returns, the caller goes on with
    // usable window values and not with zeros.
    SetupConfig = DefaultSetupConfig();
    std::string reason;
    switch (result) {
    case TSetupLoadResult::Missing:
        reason = fileName == "config.bin" ? std::string("config.bin is missing in the current folder")
                                          : "config.bin is missing: " + fileName;
        break;
    case TSetupLoadResult::WrongSize:
        reason = "config.bin is damaged: " + fileName + " has " + rtl::IntToStr(size) + " bytes, " +
                 rtl::IntToStr(SetupConfigFileSize) + " expected";
        break;
    // Only ReadFailed gets here, since Ok has returned above.
    default: reason = "config.bin cannot be read: " + fileName; break;
    }
    // An empty function can be assigned to the step, and calling one would throw; it is then
    // skipped and the result alone tells of the failure.
    if (StartSetupToolAndEnd()) StartSetupToolAndEnd()(reason);
    return result;
}
