// yorv-setup: writes the display and sound record config.bin into the
// player's folder (the game's folder when that keeps the player's files),
// from defaults overridden by command-line options. The game starts it when
// config.bin is missing or damaged.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/VarManager.h"
#include "platform/rtl.h"
#include "platform/sys.h"

namespace {

// The defaults and allowed values quoted here are plain text, while those in force come from
// SetupToolDefaults and SetupFields, so a change there has to be repeated here.
const char* const HelpText =
    "Usage: yorv-setup [options]\n"
    "Writes config.bin (the game's display and sound settings) where the game reads it:\n"
    "the player's folder (YORV_HOME, else the game folder or ~/.local/share/yorv).\n"
    "\n"
    "Display:\n"
    "  --width N              screen width in pixels (default 1024)\n"
    "  --height N             screen height in pixels (default 768)\n"
    "  --refresh N            refresh rate in Hz (default 60)\n"
    "  --fullscreen           full screen\n"
    "  --windowed             in a window (default)\n"
    "  --multisample N        multisampling type, 0 = off (default 0)\n"
    "  --adapter N            adapter number (default 0)\n"
    "  --adapter-name TEXT    adapter description, at most 512 bytes (default empty)\n"
    "  --back-buffer-format N back-buffer surface format: 21 to 25 (default 22, X8R8G8B8)\n"
    "  --depth-format N       depth-stencil surface format: 71, 75, 77 or 80 (default 75, D24S8)\n"
    "  --texture-limit N      upper limit of the texture size divider (default 0)\n"
    "  --postprocess          post-processing on\n"
    "  --no-postprocess       post-processing off (default)\n"
    "Sound:\n"
    "  --sound                sound on (default)\n"
    "  --no-sound             sound off\n"
    "Diagnostics:\n"
    "  --no-nozzles           no engine nozzle effects\n"
    "  --show-lowpoly         draw the collision meshes instead of the ships\n"
    "  --show-bspheres        draw the bounding spheres\n"
    "\n"
    "  --help                 this text\n"
    "Values may also be given as --name=value. The file is written through a\n"
    "temporary file and a rename, so a failed write leaves the old file as it was.\n";

// One command-line option. Name is without the leading dashes; Apply gets an empty text when
// TakesValue is false, and returns false to refuse a value.
struct TOption {
    const char* Name;
    bool TakesValue;
    std::function<bool(TSetupConfig&, const std::string&)> Apply;
};

// The values the game reads back without resetting them.
std::function<bool(TSetupConfig&, const std::string&)> IntField(const char* option)
{
    // Looked up once, when the option table is built. The lambda keeps the pointer, so the list
    // from SetupFields() has to stay in place as long as the table does.
    const TSetupField* field = nullptr;
    for (const TSetupField& f : SetupFields())
        if (f.Option && std::string(f.Option) == option) field = &f;
    return [field](TSetupConfig& c, const std::string& text) {
        auto v = rtl::ParseInt(text);
        // Refuses text that is no number or a number the field does not allow, leaving the config
        // untouched. A name in Options() that matches no field refuses every value.
        if (!field || !v || !field->Allows(*v)) return false;
        field->Set(c, *v);
        return true;
    };
}

// The member pointer lets one function serve all the on/off options. Opposites such as fullscreen
// and windowed write 1 and 0 to the same field, so the later one on the command line wins.
std::function<bool(TSetupConfig&, const std::string&)> Flag(uint8_t TSetupConfig::*field, uint8_t value)
{
    // Captured by copy, because the parameters are gone by the time the option is applied.
    return [=](TSetupConfig& c, const std::string&) {
        c.*field = value;
        return true;
    };
}

const std::vector<TOption>& Options()
{
    // Built at the first call and then kept, so main can hold a pointer to a row.
    static const std::vector<TOption> options = {
        {"width", true, IntField("width")},
        {"height", true, IntField("height")},
        {"refresh", true, IntField("refresh")},
        {"multisample", true, IntField("multisample")},
        {"adapter", true, IntField("adapter")},
        {"back-buffer-format", true, IntField("back-buffer-format")},
        {"depth-format", true, IntField("depth-format")},
        {"texture-limit", true, IntField("texture-limit")},
        {"adapter-name", true,
         [](TSetupConfig& c, const std::string& v) {
             // A text of exactly SetupAdapterDescriptionSize bytes is already too long.
             if (v.size() >= SetupAdapterDescriptionSize || v.find('\0') != std::string::npos) return false;
             c.AdapterDescription = v;
             return true;
         }},
        {"fullscreen", false, Flag(&TSetupConfig::Fullscreen, 1)},
        {"windowed", false, Flag(&TSetupConfig::Fullscreen, 0)},
        {"sound", false, Flag(&TSetupConfig::Sound, 1)},
        {"no-sound", false, Flag(&TSetupConfig::Sound, 0)},
        {"postprocess", false, Flag(&TSetupConfig::PostProcess, 1)},
        {"no-postprocess", false, Flag(&TSetupConfig::PostProcess, 0)},
        {"no-nozzles", false, Flag(&TSetupConfig::NozzlesEnable, 0)},
        {"show-lowpoly", false, Flag(&TSetupConfig::ShowLowpoly, 1)},
        {"show-bspheres", false, Flag(&TSetupConfig::ShowBSpheres, 1)},
    };
    return options;
}

// Returns 2 for a bad command line; main returns 1 when the folders or the file fail.
int Usage(const std::string& problem)
{
    std::fprintf(stderr, "yorv-setup: %s\nTry yorv-setup --help.\n", problem.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Options change only this copy. Nothing is written until every argument has been accepted, so
    // a mistyped option leaves an existing config.bin alone. Settings not named on the command
    // line get their defaults, not the values of an earlier file.
    TSetupConfig config = SetupToolDefaults();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Acts as soon as it is reached, so a bad argument before it is reported instead.
        if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (arg.rfind("--", 0) != 0) return Usage("unexpected argument " + arg);
        std::string name = arg.substr(2), value;
        bool hasValue = false;
        // Splits at the first equals sign only: --adapter-name=a=b gives the value "a=b". The
        // value has to be copied before the name is cut short.
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            // Kept apart from the value itself, so that "--adapter-name=" sets an empty name and
            // does not take the next argument.
            hasValue = true;
        }
        const TOption* option = nullptr;
        for (const auto& o : Options())
            if (name == o.Name) option = &o;
        if (!option) return Usage("unknown option --" + name);
        if (option->TakesValue && !hasValue) {
            if (i + 1 >= argc) return Usage("--" + name + " needs a value");
            // The next argument is taken as it stands, even when it begins with dashes.
            value = argv[++i];
        } else if (!option->TakesValue && hasValue) {
            return Usage("--" + name + " takes no value");
        }
        if (!option->Apply(config, value)) return Usage("bad value for --" + name + ": " + value);
    }
    // The same folders as the game's, so the record lands where it reads it.
    sys::TFolders folders;
    std::string why;
    // Has to come before the save, which is given the bare name config.bin and no folder. Coming
    // after the parsing, it is not reached for --help or a bad option.
    if (!sys::SetUpFolders(folders, why)) {
        std::fprintf(stderr, "yorv-setup: %s\n", why.c_str());
        return 1;
    }
    if (!SaveSetupFile("config.bin", config)) {
        std::fprintf(stderr, "yorv-setup: cannot write config.bin in %s\n", folders.Player.c_str());
        return 1;
    }
    // Shows the merged result, defaults included, and only once the save has succeeded.
    std::printf("config.bin written: %dx%d %d Hz, %s, sound %s, post-processing %s\n", config.Width,
                config.Height, config.RefreshRate, config.Fullscreen ? "full screen" : "windowed",
                config.Sound ? "on" : "off", config.PostProcess ? "on" : "off");
    return 0;
}
