// Writes the planet system the demo and the world's integration runs fly in:
// CM files built through the engine's own CM writer and two small bitmaps,
// so that no binary model needs to be kept in the sources.
//
//   yorv-worldgen ROOT [nosky | fog | badalpha | clip | badclip | screen | demo | range | locations]
//
// ROOT/data/Systems/alpha/system.cm   sky "sky:Deep", helpers, "fog_" points,
//                                      spheres, a sun and a lamp
// ROOT/data/Systems/alpha/skymodel.cm the sky model: base, skytops, STAR_1
// ROOT/data/Systems/alpha/location.cm a location with its own helpers
// ROOT/data/Systems/alpha/location2.cm a location holding "mission:start"
// ROOT/data/Systems/alpha/planet.cm   a planet model: body, clouds, a flat
//                                      ring ("ring_a") and a halo sphere
//                                      (system.cm places it at "planet_place")
// ROOT/data/Systems/alpha/materials.lua the script materials of the sky
// ROOT/textures/Stars/skystar.bmp, ROOT/textures/general/checker.bmp,
// ROOT/textures/sky/deep.bmp (the sky dome's texture),
// ROOT/textures/Fx/lens.bmp (a lens of a sun's flare: a white disc fading
// to black at its edge)
// "nosky" leaves the sky object out of system.cm; "fog" gives the location a
// "fog:haze01" helper; "badalpha" writes a sky alpha file that is no bitmap;
// "clip" makes the sky dome's texture a video, ROOT/textures/sky/clip.avi
// (ClipColours in order, each for a second, looping), and "badclip" the
// same clip cut short after its header; "screen" adds the demo's video
// screen to the sky model, a panel ahead of the eye, STAR_screen, whose
// material "screen" plays ROOT/textures/screens/demo.avi, and "demo" the same
// screen turned 34 degrees aside and raised, and the planet moved aside and up,
// off the line of fire; "range" adds the
// helper "range" at (-200, 30, 0), "locations" the helpers "location:a"
// (0, 0, 20) and "location:b" (0, 0, -20).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/video.h"
#include "render/CM_Writer.h"

namespace {

// A sphere of triangles around the origin (radius r; n bands).
void AddSphere(CMSceneClass& scene, const std::string& name, float r, int n, bool inward,
               const std::string& material = "")
{
    auto* obj = new CMGeomObjClass(scene.GetStrings());
    obj->SetNames(name, "");
    const int rows = n + 1, cols = 2 * n + 1;
    obj->SetVertices(uint32_t(rows * cols));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const float th = 3.14159265f * float(i) / float(n), ph = 3.14159265f * float(j) / float(n);
            const TD3DXVector3 p{r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), r * std::cos(th)};
            const float k = inward ? -1.0f / r : 1.0f / r;
            obj->SetVertex(uint32_t(i * cols + j), p, {p.x * k, p.y * k, p.z * k}, float(j) / float(cols - 1),
                           float(i) / float(rows - 1));
        }
    std::vector<uint32_t> idx;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 2 * n; ++j) {
            const uint32_t a = uint32_t(i * cols + j), b = a + 1, c = a + uint32_t(cols), d = c + 1;
            if (inward)
                idx.insert(idx.end(), {a, b, c, b, d, c});
            else
                idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    obj->SetIndices(uint32_t(idx.size()));
    for (size_t i = 0; i < idx.size(); ++i) obj->SetIndex(uint32_t(i), idx[i]);
    if (!material.empty()) obj->Materials.push_back({material, material, idx});
    obj->Vectors[1] = {-r, -r, -r};
    obj->Vectors[2] = {r, r, r};
    scene.AddGeomObj(obj);
}

// A flat quad at distance d ahead of the default camera (+x, up +z, right
// -y), w wide and h high, seen from both sides.
// Turned by yaw (radians) round z and raised by lift, when given.
void AddPanel(CMSceneClass& scene, const std::string& name, float d, float w, float h, const std::string& material,
              float yaw = 0, float lift = 0)
{
    auto* obj = new CMGeomObjClass(scene.GetStrings());
    obj->SetNames(name, "");
    obj->SetVertices(4);
    const float c = std::cos(yaw), s = std::sin(yaw);
    auto turn = [&](float x, float y, float z) { return TD3DXVector3{x * c - y * s, x * s + y * c, z}; };
    const TD3DXVector3 n = turn(-1, 0, 0);
    const TD3DXVector3 corners[4] = {turn(d, w / 2, lift + h / 2), turn(d, -w / 2, lift + h / 2),
                                     turn(d, w / 2, lift - h / 2), turn(d, -w / 2, lift - h / 2)};
    for (uint32_t i = 0; i < 4; ++i) obj->SetVertex(i, corners[i], n, float(i % 2), float(i / 2));
    const std::vector<uint32_t> idx{0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
    obj->SetIndices(uint32_t(idx.size()));
    for (size_t i = 0; i < idx.size(); ++i) obj->SetIndex(uint32_t(i), idx[i]);
    obj->Materials.push_back({material, material, idx});
    TD3DXVector3 lo = corners[0], hi = corners[0];
    for (const TD3DXVector3& p : corners) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    obj->Vectors[1] = lo;
    obj->Vectors[2] = hi;
    scene.AddGeomObj(obj);
}

// A flat square ring plate in the z = 0 plane, w across, seen from both sides.
void AddRing(CMSceneClass& scene, const std::string& name, float w, const std::string& material)
{
    auto* obj = new CMGeomObjClass(scene.GetStrings());
    obj->SetNames(name, "");
    obj->SetVertices(4);
    const TD3DXVector3 n{0, 0, 1};
    obj->SetVertex(0, {-w / 2, -w / 2, 0}, n, 0, 0);
    obj->SetVertex(1, {w / 2, -w / 2, 0}, n, 1, 0);
    obj->SetVertex(2, {-w / 2, w / 2, 0}, n, 0, 1);
    obj->SetVertex(3, {w / 2, w / 2, 0}, n, 1, 1);
    const std::vector<uint32_t> idx{0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
    obj->SetIndices(uint32_t(idx.size()));
    for (size_t i = 0; i < idx.size(); ++i) obj->SetIndex(uint32_t(i), idx[i]);
    obj->Materials.push_back({material, material, idx});
    obj->Vectors[1] = {-w / 2, -w / 2, 0};
    obj->Vectors[2] = {w / 2, w / 2, 0};
    scene.AddGeomObj(obj);
}

// The demo screen's clip: 1.2 seconds at 15 pictures a second, the
// colour going round red, green and blue with a white bar sweeping across.
bool WriteScreenClip(const std::string& path)
{
    constexpr uint32_t W = 64, H = 36, N = 18;
    std::vector<std::vector<uint32_t>> pictures;
    for (uint32_t i = 0; i < N; ++i) {
        const float t = float(i) / float(N);
        auto wave = [&](float phase) {
            const float v = 0.5f + 0.5f * std::cos(6.2831853f * (t - phase));
            return uint32_t(40 + 200 * v);
        };
        const uint32_t back = 0xFF000000 | wave(0) << 16 | wave(1.0f / 3) << 8 | wave(2.0f / 3);
        std::vector<uint32_t> p(W * H, back);
        const uint32_t bar = i * W / N;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = bar; x < std::min(W, bar + 6); ++x) p[y * W + x] = 0xFFFFFFFF;
        pictures.push_back(std::move(p));
    }
    std::string why;
    if (video::WriteClip(path, W, H, 15, pictures, 6, why)) return true;
    std::fprintf(stderr, "yorv-worldgen: cannot write %s: %s\n", path.c_str(), why.c_str());
    return false;
}

// A 24-bit bitmap of one grey level with a bright centre; blue: a dark blue
// sky (blue the strongest channel, red the weakest).
std::string Bitmap(int size, int grey, bool blue = false)
{
    const int row = (size * 3 + 3) / 4 * 4;
    std::string b = "BM";
    auto u32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i) b.push_back(char((x >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](uint32_t x) {
        b.push_back(char(x & 0xFF));
        b.push_back(char((x >> 8) & 0xFF));
    };
    u32(uint32_t(54 + row * size));
    u32(0);
    u32(54);
    u32(40);
    u32(uint32_t(size));
    u32(uint32_t(size));
    u16(1);
    u16(24);
    u32(0);
    u32(uint32_t(row * size));
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = 0; y < size; ++y) {
        std::string line(size_t(row), '\0');
        for (int x = 0; x < size; ++x) {
            const float dx = float(x) - float(size - 1) / 2, dy = float(y) - float(size - 1) / 2;
            const float f = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / (float(size) / 2));
            const int top = blue ? 140 : 255;
            const int v = std::min(255, int(float(grey) + float(top - grey) * f));
            line[size_t(x) * 3] = char(v);
            line[size_t(x) * 3 + 1] = char(blue ? v * 3 / 5 : v);
            line[size_t(x) * 3 + 2] = char(blue ? v / 4 : v);
        }
        b += line;
    }
    return b;
}

// The sky clip's colours (ARGB), each held for ten pictures at 10 a second.
constexpr uint32_t ClipColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};

bool WriteSkyClip(const std::string& path, bool damaged)
{
    std::vector<std::vector<uint32_t>> pictures;
    for (uint32_t c : ClipColours)
        for (int i = 0; i < 10; ++i) pictures.emplace_back(16 * 16, c);
    std::string why;
    if (!video::WriteClip(path, 16, 16, 10, pictures, 10, why)) {
        std::fprintf(stderr, "yorv-worldgen: cannot write %s: %s\n", path.c_str(), why.c_str());
        return false;
    }
    if (!damaged) return true;
    // Cut just after the AVI header: no picture can be decoded.
    std::string bytes;
    if (!fs::ReadFile(path, bytes)) return false;
    const size_t movi = bytes.find("movi");
    return fs::WriteFileAtomic(path, bytes.substr(0, movi == std::string::npos ? bytes.size() / 4 : movi + 4));
}

bool Save(CMSceneClass& scene, const std::string& path)
{
    if (scene.SaveToFile(path)) return true;
    std::fprintf(stderr, "yorv-worldgen: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: yorv-worldgen ROOT [nosky | fog | badalpha]\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::string variant = argc > 2 ? argv[2] : "";
    const bool noSky = variant == "nosky";
    const bool clip = variant == "clip" || variant == "badclip";
    const bool aside = variant == "demo";
    const bool screen = variant == "screen" || aside;
    const std::string dir = root + "/data/Systems/alpha/";
    if (!fs::CreateDir(dir) || !fs::CreateDir(root + "/textures/Stars") || !fs::CreateDir(root + "/textures/general")) {
        std::fprintf(stderr, "yorv-worldgen: cannot make the folders under %s\n", root.c_str());
        return 1;
    }
    {
        CMSceneClass system;
        system.SceneName = "alpha";
        system.SceneColor = 0xFF203040;
        if (!noSky) AddSphere(system, "sky:Deep", 1, 4, true);
        // Where a planet stands: 3000 ahead in planet space and a little
        // below the eye (its ring seen from above), 600 in radius.
        AddSphere(system, "planet_place", 1, 1, false);
        {
            CMGeomObjClass* place = system.Objects().back();
            place->KeepTranslation = true;
            TD3DXMatrix& m = place->Matrix;
            m._11 = m._22 = m._33 = 600000.0f;
            m._41 = 3000000.0f;
            m._43 = -900000.0f;
            // The demo's: off to the side and above the start's line of fire,
            // where below it the body and its ring filled the view ahead.
            if (aside) {
                m._41 = 2000000.0f;
                m._42 = -2600000.0f;
                m._43 = 700000.0f;
            }
        }
        system.Helpers = {{"gate", {0, 0, 0}}, {"fog_cloud", {0, 0, 50}}, {"east", {2.5f, 0, 0}},
                          {"north", {0, 3.5f, 0}}, {"station", {40, 10, 0}},
                          {"patrol", {60, -12, 0}},
                          // The demo's locations: the cut-scene's and the outpost at the
                          // station, the field where its "mission:start" meets the gate.
                          {"location:opening", {40, 10, 0}}, {"location:outpost", {40, 10, 0}},
                          {"location:field", {0, 0, -5}},
                          // The derelict behind the gate (Scripts/game/target_hulk.lua), out
                          // of the starting view: a hull of radius above 100 keeps shots' marks.
                          {"hulk", {-260, 0, 0}}};
        // A gun's stand well clear of a hull of radius above 100 at the station.
        if (variant == "range") system.Helpers.push_back({"range", {-200, 30, 0}});
        // The places the world loading binds its two locations to.
        if (variant == "locations") system.Helpers.insert(system.Helpers.end(), {{"location:a", {0, 0, 20}}, {"location:b", {0, 0, -20}}});
        system.Lights = {{"SUNLIGHT_1", {5000, 2000, 1000}, {1, 0.9f, 0.7f, 1}}, {"lamp_3", {1, 1, 1}, {1, 1, 1, 1}}};
        system.Spheres = {{"SUNLIGHT_1_mesh", {5000, 2000, 1000}, 300}, {"rock", {10, 0, 0}, 120.4f},
                          {"fog_zone", {0, 0, 0}, 30}};
        if (!Save(system, dir + "system.cm")) return 1;
    }
    {
        CMSceneClass sky;
        sky.SceneName = "skymodel";
        AddSphere(sky, "base", 1, 8, true, "deepsky");
        AddSphere(sky, "skytops", 0.9f, 4, true);
        AddSphere(sky, "STAR_1", 0.02f, 2, false);
        if (screen) AddPanel(sky, "STAR_screen", 0.5f, 0.32f, 0.18f, "screen", aside ? 0.6f : 0, aside ? 0.15f : 0);
        if (!Save(sky, dir + "skymodel.cm")) return 1;
    }
    {
        CMSceneClass planet;
        planet.SceneName = "planet";
        AddSphere(planet, "body", 1, 12, false, "planet");
        AddSphere(planet, "clouds", 1.03f, 12, false, "clouds");
        AddRing(planet, "ring_a", 3.2f, "ring");
        AddSphere(planet, "halo", 1.1f, 12, false, "halo");
        if (!Save(planet, dir + "planet.cm")) return 1;
    }
    {
        CMSceneClass loc;
        loc.SceneName = "outpost";
        loc.Helpers = {{"dock", {1, 1, 1}}};
        if (variant == "fog") loc.Helpers.push_back({"fog:haze01", {0, 0, 2}});
        if (!Save(loc, dir + "location.cm")) return 1;
        // A second location where a mission starts.
        loc.SceneName = "field";
        loc.Helpers = {{"mission:start", {0, 0, 5}}};
        if (!Save(loc, dir + "location2.cm")) return 1;
    }
    const std::string materials =
        "-- The sky dome's script materials (written by yorv-worldgen).\n"
        "materials = materials or {}\n"
        "materials[\"checker\"] = materials[\"checker\"] or { id = 1, texture_technique = 20,\n"
        "  diffuse_color = \"FFFFFF\", specular_color = \"000000\", ambient_color = \"FFFFFF\",\n"
        "  emissive_color = \"000000\", power = 0,\n"
        "  diffuse_map = { name = \"general/checker\", mipbias = 0, minfilter = 2, magfilter = 2, mipfilter = 2 } }\n"
        "materials[\"planet\"] = { id = 4, texture_technique = 20, diffuse_color = \"3060C0\",\n"
        "  diffuse_map = { name = \"general/checker\" } }\n"
        "materials[\"clouds\"] = { id = 5, texture_technique = 20, diffuse_color = \"FFFFFF\" }\n"
        "materials[\"ring\"] = { id = 6, texture_technique = 20, diffuse_color = \"C0A080\" }\n"
        "materials[\"halo\"] = { id = 7, texture_technique = 20, diffuse_color = \"80C0FF\" }\n"
        "materials[\"deepsky\"] = { id = 2, texture_technique = 20, diffuse_map = { name = \"sky/" +
        std::string(clip ? "clip.avi" : "deep") + "\" } }\n" +
        (screen ? "materials[\"screen\"] = { id = 3, texture_technique = 20, diffuse_map = { name = \"screens/demo.avi\" } }\n"
                : "");
    if (!fs::CreateDir(root + "/textures/sky") || !fs::CreateDir(root + "/textures/Fx") ||
        !fs::WriteFileAtomic(dir + "materials.lua", materials) ||
        !fs::WriteFileAtomic(root + "/textures/Fx/lens.bmp", Bitmap(16, 0)) ||
        !fs::WriteFileAtomic(root + "/textures/sky/deep.bmp", Bitmap(16, 60, true)) ||
        (variant == "badalpha" && !fs::WriteFileAtomic(root + "/textures/sky/deep_alpha.bmp", "no bitmap")) ||
        !fs::WriteFileAtomic(root + "/textures/Stars/skystar.bmp", Bitmap(8, 0)) ||
        !fs::WriteFileAtomic(root + "/textures/general/checker.bmp", Bitmap(2, 128)) ||
        (clip && !WriteSkyClip(root + "/textures/sky/clip.avi", variant == "badclip")) ||
        (screen && (!fs::CreateDir(root + "/textures/screens") || !WriteScreenClip(root + "/textures/screens/demo.avi")))) {
        std::fprintf(stderr, "yorv-worldgen: cannot write the bitmaps under %s\n", root.c_str());
        return 1;
    }
    return 0;
}
