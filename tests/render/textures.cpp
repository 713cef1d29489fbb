// The texture manager on the recording device, over a data folder with
// mixed-case files and a dot in its path: keys, the extension order, the
// checker fallback, the DXT1 rule, sizes, reloads, wrapped textures, and
// damaged files reported by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/VarManager.h"
#include "platform/gfx_consts.h"
#include "platform/rtl.h"
#include "render/RE_D3D.h"
#include "render/RE_TextureFile.h"
#include "render/RE_TextureMan.h"
#include "support/TestSupport.h"
#include "tests/render/DeviceKit.h"
#include "tests/render/TextureKit.h"

namespace {

using namespace gfx;
using texkit::Bmp;
using texkit::Dds;
using texkit::TDDSKind;

// Each test gets a fresh data folder and an emptied call log, so the calls it counts come from its
// own requests and not from the set-up.
class Textures : public devkit::TRecordTest {
protected:
    void SetUp() override
    {
        TRecordTest::SetUp();
        Data.Make();
        // Cleared last, after the base class and the data folder are ready: a CreateTexture logged
        // earlier would otherwise turn up in Creations().
        Log->Clear();
    }
    void TearDown() override
    {
        Data.Drop();
        TRecordTest::TearDown();
    }
    TextureManagerClass* Man() { return TextureManager(); }
    // Keys and the names of files found on disk are upper-cased as a whole, the data folder's path
    // included, so expected values are built with this.
    std::string Upper(const std::string& s) { return rtl::UpperCase(s); }
    // The CreateTexture calls the recording device saw.
    std::vector<std::string> Creations() const
    {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start of the call. The text from '=' on is cut
        // off, so the arguments can be compared alone; a call without '=' is kept whole, because
        // find then returns npos.
        for (const std::string& c : Calls())
            if (c.rfind("CreateTexture(", 0) == 0) out.push_back(c.substr(0, c.find('=')));
        return out;
    }

    texkit::TDataFolder Data;
};

TEST_F(Textures, NamesBecomeOneKey)
{
    Data.Write("Textures/Ships/Hull.bmp", Bmp(4, 4, 0xFF102030));
    // The expected key is the upper-cased folder, TEXTURES/ and the name with forward slashes. It
    // has no extension, because none was asked for, although the file on disk is a .bmp.
    const std::string key = Upper(Data.Dir) + "TEXTURES/SHIPS/HULL";
    EXPECT_EQ(TextureManagerClass::KeyOf("ships\\hull"), key);
    // What stands up to and including TEXTURES/ gives way to the data folder, so
    // "data/textures/ships/hull" and "ships\\hull" both come down to SHIPS/HULL.
    EXPECT_EQ(TextureManagerClass::KeyOf("data/textures/ships/hull"), key) << "the text after the first TEXTURES/";
    EXPECT_EQ(TextureManagerClass::KeyOf("SHIPS/HULL"), key);

    ::ITexture* a = Man()->GetTexture("ships\\hull", 0, false);
    ::ITexture* b = Man()->GetTexture("data/textures/SHIPS/hull", 0, false);
    EXPECT_EQ(a, b) << "two spellings of one texture share its node";
    EXPECT_EQ(Man()->Nodes().size(), 2u) << "the default node and one texture";
    EXPECT_EQ(a->GetName(), key);
    // The node keeps three names: the key for lookups, the source name exactly as first asked, and
    // the file name with the extension that was found. The second spelling changes none of them.
    EXPECT_EQ(a->GetSourceName(), "ships\\hull") << "as the first caller gave it";
    EXPECT_EQ(a->GetFileName(), key + ".BMP");
    EXPECT_EQ(Creations().size(), 1u) << "loaded once";
}

// Without an extension the first of .dds, .jpg, .bmp, .avi that exists is
// loaded; the data folder's own dot does not count as an extension.
TEST_F(Textures, ExtensionOrder)
{
    struct TCase {
        std::vector<std::string> Files;  // under textures/order/
        std::string Want;                // extension of the file loaded
    };
    const TCase cases[] = {
        {{"a.bmp", "a.DDS", "a.avi"}, ".DDS"},
        {{"B.Bmp", "b.avi"}, ".BMP"},
        {{"c.AVI"}, ".AVI"},
    };
    for (const TCase& c : cases) {
        for (const std::string& f : c.Files) {
            // The test for DDS is case-sensitive while the one for BMP is not, so a .dds row has
            // to be spelled in capitals to get DDS bytes here.
            if (f.ends_with("DDS"))
                Data.Write("textures/order/" + f, Dds(TDDSKind::A8R8G8B8, 2, 2));
            else if (rtl::UpperCase(f).ends_with("BMP"))
                Data.Write("textures/order/" + f, Bmp(2, 2, 0xFF00FF00));
            else
                Data.Write("textures/order/" + f, {'R', 'I', 'F', 'F'});
        }
        // The stem is the first letter of the row's first file, so the files of one row must share
        // that letter. For {"B.Bmp", "b.avi"} the request is "order/B", which also finds names in
        // the other case.
        const std::string stem = c.Files[0].substr(0, 1);
        ::ITexture* t = Man()->GetTexture("order/" + stem, 0, false);
        EXPECT_EQ(t->GetFileName(), Upper(Data.Dir) + "TEXTURES/ORDER/" + Upper(stem) + c.Want) << stem;
        // This holds for the .avi row too, though its file is just four bytes: a video that can't
        // be played still has a texture.
        EXPECT_TRUE(t->GetD3DTexture() != nullptr) << stem;
    }
}

TEST_F(Textures, JpegComesBeforeBmp)
{
    // The two pictures differ in size, so the 8x4 checked below proves that the JPEG was loaded
    // and not the 2x2 BMP.
    Data.Write("textures/j/pic.jpg", texkit::Jpeg(8, 4, 0xFF2040C0));
    Data.Write("textures/j/pic.bmp", Bmp(2, 2, 0xFF00FF00));
    ::ITexture* t = Man()->GetTexture("j/pic", 0, false);
    EXPECT_TRUE(t->GetFileName().ends_with("/J/PIC.JPG"));
    EXPECT_EQ(t->GetSurfaceDesc().Width, 8u);
    EXPECT_EQ(t->GetSurfaceDesc().Height, 4u);

    // A damaged JPEG is reported, naming it as on disk; the BMP is not tried instead.
    std::vector<uint8_t> cut = texkit::Jpeg(8, 8, 0xFF2040C0);
    cut.resize(20);
    Data.Write("textures/j/cut.jpg", cut);
    Data.Write("textures/j/cut.bmp", Bmp(2, 2, 0xFF00FF00));
    // The extension is chosen by which file exists, not by which one can be read. The BMP beside
    // it is whole, yet the load ends with the JPEG's failure.
    EXPECT_THROW(Man()->GetTexture("j/cut", 0, false), EShutdownRequested);
    ASSERT_FALSE(yorv_test::Reports().empty());
    EXPECT_NE(yorv_test::Reports().back().Message.find("textures/j/cut.jpg"), std::string::npos)
        << yorv_test::Reports().back().Message;
}

TEST_F(Textures, ANameWithExtensionIsNeverCompleted)
{
    // The picture exists under the same stem but as .dds. A name that brings its own extension is
    // looked for as it stands, so the request for hull.bmp ends at the checker.
    Data.Write("textures/x/hull.dds", Dds(TDDSKind::A8R8G8B8, 2, 2));
    ::ITexture* t = Man()->GetTexture("x/hull.bmp", 0, false);
    EXPECT_EQ(t->GetFileName(), Data.Dir + "textures/general/checker.bmp");
}

TEST_F(Textures, TheCheckerStandsInUnderTheAskedKey)
{
    ::ITexture* t = Man()->GetTexture("nothing/here", 0, false);
    // The node is filed under the name that was asked for, not under the checker's, so a later
    // request for that name finds it by key.
    EXPECT_EQ(t->GetName(), Upper(Data.Dir) + "TEXTURES/NOTHING/HERE");
    // The checker's path keeps the spelling of the data folder, unlike the file name of a texture
    // that was found, which is upper-cased.
    EXPECT_EQ(t->GetFileName(), Data.Dir + "textures/general/checker.bmp");
    ASSERT_TRUE(t->GetD3DTexture() != nullptr);
    EXPECT_EQ(t->GetSurfaceDesc().Width, 2u);
    // Later requests of the name get the checker node too, even once the file exists.
    Data.Write("textures/nothing/here.bmp", Bmp(8, 8, 0xFF0000FF));
    // The key is looked up before the disk, so the 8x8 file written just now is not noticed and
    // the node with the 2x2 checker comes back.
    EXPECT_EQ(Man()->GetTexture("NOTHING/HERE", 0, false), t);
    // Falling back to the checker is normal running and leaves no report; only a missing checker
    // does, as the next test shows.
    EXPECT_TRUE(yorv_test::Reports().empty());
}

TEST_F(Textures, AMissingCheckerIsFatalAndNamesIt)
{
    Data.Remove("textures/general/checker.bmp");
    EXPECT_THROW(Man()->GetTexture("nothing/here", 0, false), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("checker.bmp"));
}

TEST_F(Textures, DdsKeepsItsOwnFormat)
{
    // X8R8G8B8 is asked for below because the DXT1 rule would change it for a .bmp. The result
    // stays A8R8G8B8, so neither the asked format nor that rule reaches a .dds.
    Data.Write("textures/fmt/argb.dds", Dds(TDDSKind::A8R8G8B8, 4, 4));
    ::ITexture* t = Man()->GetTexture("fmt/argb", D3DFMT_X8R8G8B8, false);
    EXPECT_EQ(t->GetSurfaceDesc().Format, D3DFMT_A8R8G8B8) << "the asked format is dropped for a found .dds";
    Data.Write("textures/fmt/dxt.dds", Dds(TDDSKind::DXT1, 8, 8));
    EXPECT_EQ(Man()->GetTexture("fmt/dxt", 0, false)->GetSurfaceDesc().Format, D3DFMT_DXT1);
}

// R8G8B8, X8R8G8B8 and R5G6B5 become DXT1 unless the path holds "/FX/";
// A8R8G8B8 and 0 stay.
TEST_F(Textures, TheDxt1Rule)
{
    struct TCase {
        std::string Name;
        uint32_t Asked;
        uint32_t Want;
    };
    // Row "fx/e" is the one that proves the exception: X8R8G8B8 would become DXT1 in another
    // folder, and the lower-case folder still counts as "/FX/". Row "Fx/f" asks for A8R8G8B8,
    // which stays as it is in any folder.
    const TCase cases[] = {
        {"ships/a", D3DFMT_X8R8G8B8, D3DFMT_DXT1}, {"ships/b", D3DFMT_R8G8B8, D3DFMT_DXT1},
        {"ships/c", D3DFMT_R5G6B5, D3DFMT_DXT1},   {"ships/d", D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8},
        {"fx/e", D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8}, {"Fx/f", D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8},
    };
    for (const TCase& c : cases) {
        Data.Write("textures/" + c.Name + ".bmp", Bmp(4, 4, 0xFF808080));
        ::ITexture* t = Man()->GetTexture(c.Name, c.Asked, false);
        EXPECT_EQ(t->GetSurfaceDesc().Format, c.Want) << c.Name;
    }
}

TEST_F(Textures, SizeSwitchAndMipLevels)
{
    // Neither 3 nor 5 is a power of two, so a size rounded on the way to the device would show in
    // the recorded call.
    Data.Write("textures/size/odd.bmp", Bmp(3, 5, 0xFF808080));
    Man()->LoadTexture("size/odd", 1, D3DFMT_A8R8G8B8, false);
    ASSERT_EQ(Creations().size(), 1u);
    // The arguments are width, height, levels, usage, format and pool. The single level comes from
    // asking for no mip chain, and 21 is the value of D3DFMT_A8R8G8B8.
    EXPECT_EQ(Creations()[0], "CreateTexture(3,5,1,0,21,1)") << "divider > 0: the file's own size";

    ::ITexture* m = Man()->LoadTexture("SIZE/ODD.BMP", 2, D3DFMT_A8R8G8B8, true);
    // Zero is the number of levels asked for, which in Direct3D means a chain down to 1x1; it is
    // not a count of levels present.
    EXPECT_EQ(m->GetMipLevels(), 0u) << "a full mip chain asked";
    // Divider and format differ from the first request, but a known key returns its existing node,
    // and that node was made with one level.
    EXPECT_EQ(Man()->LoadTexture("size/odd", 0, 0, false)->GetMipLevels(), 1u) << "the first node of that key";
}

TEST_F(Textures, FindAndReloadIgnoreCase)
{
    Data.Write("textures/r/Skin.bmp", Bmp(2, 2, 0xFFFF0000));
    ::ITexture* t = Man()->GetTexture("r\\skin", 0, false);
    ::ITexture* found = nullptr;
    // The search compares source names without regard to case but leaves slashes alone: "R\\SKIN"
    // matches the stored "r\\skin", while "r/skin" does not, although both would give the same
    // key.
    EXPECT_TRUE(Man()->RE_FindTextureByFileName("R\\SKIN", found));
    EXPECT_EQ(found, t);
    EXPECT_FALSE(Man()->RE_FindTextureByFileName("r/skin", found)) << "source names, not keys";

    // The new picture is 4 wide where the old one was 2, so the width read through the old pointer
    // shows that the node was kept and its contents replaced.
    Data.Write("textures/r/Skin.bmp", Bmp(4, 2, 0xFF00FF00));
    Log->Clear();
    Man()->RE_ReloadTexture("R\\Skin");
    EXPECT_EQ(Creations().size(), 1u);
    EXPECT_EQ(t->GetSurfaceDesc().Width, 4u) << "the file read again";

    // Reloading a name that no node carries is fatal, unlike RE_FindTextureByFileName, which just
    // returns false.
    EXPECT_THROW(Man()->RE_ReloadTexture("r\\other"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TextureManagerClass.RE_ReloadTexture: tex not found: r\\other"));
}

TEST_F(Textures, ReloadAllMarksAndEachReloadsWhenDrawn)
{
    Data.Write("textures/all/one.bmp", Bmp(2, 2, 0xFFFF0000));
    Data.Write("textures/all/clip.avi", {'R', 'I', 'F', 'F'});
    ::ITexture* one = Man()->GetTexture("all/one", 0, false);
    ::ITexture* clip = Man()->GetTexture("all/clip", 0, false);
    ::ITexture* wrapped = Man()->AddTexture("target", nullptr);
    SetTextureCached(0, one->GetD3DTexture());
    Log->Clear();

    Man()->ReloadAllTextures();
    EXPECT_TRUE(Creations().empty()) << "marking loads nothing";
    // ReloadAllTextures only sets a mark, and GetD3DTexture acts on it. This call therefore makes
    // the one CreateTexture counted next.
    const auto before = one->GetD3DTexture();  // drawn: reloads now
    EXPECT_EQ(Creations().size(), 1u);
    // The results of these two calls are not needed. Asking for the texture is what would start a
    // reload, so the count must still be 1 afterwards.
    clip->GetD3DTexture();
    wrapped->GetD3DTexture();
    EXPECT_EQ(Creations().size(), 1u) << "video and wrapped textures are never reloaded";
    EXPECT_EQ(Man()->GetDefaultTexture()->GetD3DTexture(), nullptr);

    // The stage cache was forgotten: the same stage and texture reach the device again.
    Log->Clear();
    SetTextureCached(0, before);
    EXPECT_EQ(CountPrefix("SetTexture(0,"), 1u);
}

TEST_F(Textures, DefaultAndWrappedTextures)
{
    ::ITexture* def = Man()->GetDefaultTexture();
    EXPECT_EQ(def, Man()->Nodes()[0]);
    EXPECT_EQ(def->GetD3DTexture(), nullptr);
    EXPECT_TRUE(def->GetName().empty());

    std::shared_ptr<gfx::ITexture> target;
    ASSERT_EQ(d3dd->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target), D3D_OK);
    ::ITexture* a = Man()->AddTexture("rt", target);
    ::ITexture* b = Man()->AddTexture("rt", target);
    // Unlike GetTexture, AddTexture makes a new node each time, so two nodes may carry the same
    // name and wrap the same texture.
    EXPECT_NE(a, b) << "no lookup before adding";
    // The name is stored as given, without the data folder or upper case, and the file name stays
    // empty because no file stands behind the node.
    EXPECT_EQ(a->GetName(), "rt");
    EXPECT_TRUE(a->GetFileName().empty());
    EXPECT_EQ(a->GetSurfaceDesc().Width, 16u);
    EXPECT_EQ(a->GetD3DTexture(), target);
    a->SetTexture(nullptr);
    EXPECT_EQ(a->GetD3DTexture(), nullptr);
}

TEST_F(Textures, AFreedNodeLeavesTheList)
{
    Data.Write("textures/f/gone.bmp", Bmp(2, 2, 0xFFFF0000));
    auto* node = dynamic_cast<TextureNodeClass*>(Man()->GetTexture("f/gone", 0, false));
    ASSERT_NE(node, nullptr);
    // The count is taken with the node still in the list. It drops by one on Free and returns to
    // this value when the key is asked for again.
    const size_t before = Man()->Nodes().size();
    node->Free();
    EXPECT_EQ(Man()->Nodes().size(), before - 1);
    ::ITexture* again = Man()->GetTexture("f/gone", 0, false);
    EXPECT_EQ(Man()->Nodes().size(), before) << "a new node for the key";
    EXPECT_EQ(again->GetSourceName(), "f/gone");
}

// Damaged files end the program with a report that names the file as it is
// on disk (the key is upper-cased); nothing reads past the data.
TEST_F(Textures, DamagedFilesAreReportedByName)
{
    std::vector<uint8_t> lyingSize = Dds(TDDSKind::A8R8G8B8, 4, 4);
    texkit::Put32(lyingSize, 12, 4096);  // height far beyond the data
    std::vector<uint8_t> badHeader = Dds(TDDSKind::A8R8G8B8, 4, 4);
    // A DDS header gives its own size as 124, so 64 must be refused.
    texkit::Put32(badHeader, 4, 64);  // header size
    std::vector<uint8_t> badFormat = Dds(TDDSKind::DXT1, 4, 4);
    // Byte 84 holds the four-character code of the pixel format in a DDS file; "ABCD" replaces
    // "DXT1" there.
    std::memcpy(&badFormat[84], "ABCD", 4);
    std::vector<uint8_t> shortBmp = Bmp(8, 8, 0xFF00FF00);
    // 70 bytes leave 16 after the 54 bytes of headers, far too few for 8 rows of 8 pixels.
    shortBmp.resize(70);
    // The set covers an empty file, wrong magic, headers that lie and pixel data that stops early.
    // In "cut.Dds" a 16x16 DXT1 picture needs 16 blocks of 8 bytes, 128 in all, and gets 40.
    const struct {
        std::string File;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"Empty.dds", {}},
        {"Magic.DDS", std::vector<uint8_t>(200, 'x')},
        {"cut.Dds", Dds(TDDSKind::DXT1, 16, 16, 1, 40)},
        {"lying.dds", lyingSize},
        {"header.dds", badHeader},
        {"format.dds", badFormat},
        {"Short.bmp", shortBmp},
        {"noise.bmp", std::vector<uint8_t>(300, 0x5A)},
    };
    // Divider 1 reads the image size first; divider 0 goes straight to loading.
    const struct {
        int32_t Divider;
        std::string Prefix;
    } paths[] = {{1, "D3DXGetImageInfoFromFile: "},
                 {0, "Failed TextureNodeClass.CreateFromFile: d3dxCreateTextureFromFile("}};
    for (const auto& p : paths)
        for (const auto& c : cases) {
            // Each divider has its own folder, Bad1 or Bad0, so the second round asks for new keys
            // and can't meet anything the first one left behind.
            const std::string file = "Bad" + std::to_string(p.Divider) + "/" + c.File;
            Data.Write("textures/" + file, c.Bytes);
            // Emptied before each load, so that exactly one report per damaged file can be
            // demanded.
            yorv_test::Reports().clear();
            EXPECT_THROW(Man()->LoadTexture(file, p.Divider, 0, false), EShutdownRequested) << file;
            ASSERT_EQ(yorv_test::Reports().size(), 1u) << file;
            const std::string& msg = yorv_test::Reports()[0].Message;
            // The path is followed by ": " when reading the size failed, and by "): " when loading
            // failed, because that message opens a parenthesis in its prefix.
            EXPECT_NE(msg.find(Data.Dir + "textures/" + file + (p.Divider ? ": " : "): ")), std::string::npos) << msg;
            EXPECT_EQ(msg.rfind(p.Prefix, 0), 0u) << msg;
            EXPECT_EQ(yorv_test::Reports()[0].Flags, "mhl");
        }
}

// The 8x8 level takes 256 bytes and the 4x4 level 64, so the file ends after 320. The 2x2 and 1x1
// levels are announced but absent, and that alone is not treated as damage.
TEST_F(Textures, AShortMipChainKeepsTheLevelsThere)
{
    // Four levels announced, data for the first two only.
    Data.Write("textures/mip/short.dds", Dds(TDDSKind::A8R8G8B8, 8, 8, 4, 8 * 8 * 4 + 4 * 4 * 4));
    ::ITexture* t = Man()->GetTexture("mip/short", 0, true);
    ASSERT_TRUE(t->GetD3DTexture() != nullptr);
    EXPECT_TRUE(yorv_test::Reports().empty());
    EXPECT_EQ(t->GetSurfaceDesc().Width, 8u);
}

// A damaged video texture is reported without ending the game and stays black.
TEST_F(Textures, DamagedVideoTexturesStayBlack)
{
    Data.Write("textures/video/intro.avi", {'R', 'I', 'F', 'F'});
    ::ITexture* t = Man()->GetTexture("video/intro", 0, true);
    // The request above is not wrapped in EXPECT_THROW: it has to return a texture even though the
    // failure is reported.
    EXPECT_TRUE(yorv_test::Reported("VideoRendererClass.Load: TexRen.Load("));
    EXPECT_EQ(t->GetMipLevels(), 1u) << "never a mip chain";
    ASSERT_TRUE(t->GetD3DTexture() != nullptr);
    // With no picture to take a size from, the texture is a single pixel.
    EXPECT_EQ(t->GetSurfaceDesc().Width, 1u);
    Log->Clear();
    t->Reload();
    EXPECT_TRUE(Creations().empty());
}

TEST_F(Textures, WithoutTheDotMendTheDataFolderWouldHideExtensionlessNames)
{
    // The folder "Game.Data" holds a dot; the name has none and must still be completed.
    ASSERT_NE(Data.Dir.find('.'), std::string::npos);
    Data.Write("textures/plain/wall.bmp", Bmp(2, 2, 0xFF0000FF));
    // A search for a dot in the whole path would stop at the one in the folder, take the name as
    // complete and end at the checker. The .BMP here shows that the name was completed.
    EXPECT_EQ(Man()->GetTexture("plain/wall", 0, false)->GetFileName(),
              Upper(Data.Dir) + "TEXTURES/PLAIN/WALL.BMP");
}

}  // namespace

namespace {

// Copies one level including any padding at the end of its rows. Pitch times Height counts a row
// for each line of pixels, so this suits uncompressed formats such as the A8R8G8B8 used below. A
// failed lock gives an empty vector.
std::vector<uint8_t> LevelBytes(gfx::ITexture& texture, uint32_t level)
{
    TSurfaceDesc desc;
    texture.GetLevelDesc(level, desc);
    TLockedRect locked;
    if (texture.LockRect(level, locked, nullptr, 0) != D3D_OK || !locked.Bits) return {};
    const auto* bits = static_cast<const uint8_t*>(locked.Bits);
    // The copy is made before UnlockRect, since the locked bits may not be read after it.
    std::vector<uint8_t> out(bits, bits + size_t(locked.Pitch) * desc.Height);
    texture.UnlockRect(level);
    return out;
}

}  // namespace

// The manager reads a file once for its size and its pixels: the texture is
// the one the file loader makes from the file, level by level.
TEST_F(Textures, OneReadingGivesTheFileLoadersTexture)
{
    std::vector<uint8_t> picture = Bmp(6, 5, 0xFF203040);
    // The pixels start at byte 54. Varying values, such as 122 at i = 54 (378 modulo 256), make
    // swapped rows or wrongly filtered levels visible, which one flat colour would hide.
    for (size_t i = 54; i < picture.size(); ++i) picture[i] = uint8_t(i * 7);
    // The same bytes go under two names, so that each divider loads a file of its own and does not
    // get the node of the round before.
    Data.Write("textures/once/Sized.bmp", picture);
    Data.Write("textures/once/Plain.bmp", picture);
    for (const int32_t divider : {1, 0}) {
        const std::string file = divider ? "once/Sized.bmp" : "once/Plain.bmp";
        auto* node =
            static_cast<TextureNodeClass*>(Man()->LoadTexture(Upper(file), divider, D3DFMT_A8R8G8B8, true));
        const std::shared_ptr<gfx::ITexture> got = node->GetD3DTexture();
        ASSERT_TRUE(got) << divider;
        std::shared_ptr<gfx::ITexture> want;
        std::string why;
        const std::string path = Data.Dir + "textures/" + file;
        // The expected texture is made with the arguments the manager should arrive at: the
        // picture's own 6x5 for divider 1, zeros for divider 0, and zero levels for the full chain
        // asked above.
        ASSERT_EQ(RE_CreateTextureFromFile(*d3dd, path, divider ? 6 : 0, divider ? 5 : 0, 0, 0, D3DFMT_A8R8G8B8,
                                           D3DPOOL_MANAGED, want, why),
                  D3D_OK)
            << why;
        TSurfaceDesc gd, wd;
        got->GetLevelDesc(0, gd);
        want->GetLevelDesc(0, wd);
        ASSERT_EQ(got->GetLevelCount(), want->GetLevelCount())
            << divider << ": " << gd.Width << "x" << gd.Height << " against " << wd.Width << "x" << wd.Height;
        for (uint32_t level = 0; level < want->GetLevelCount(); ++level) {
            const std::vector<uint8_t> a = LevelBytes(*got, level), b = LevelBytes(*want, level);
            // Two failed locks would both give empty vectors and compare as equal, so emptiness is
            // ruled out first.
            EXPECT_FALSE(a.empty());
            EXPECT_EQ(a, b) << divider << " level " << level;
        }
    }
}
