// The class registry and the hexadecimal save-data format.
#include <gtest/gtest.h>

#include <cstring>

#include "core/eClassManager.h"
#include "core/eClasses.h"
#include "core/ObjStreamSaver.h"
#include "support/TestSupport.h"

namespace {

// The two classes differ only in the name they return, which tells the test below whose factory
// built an object.
class TRegA : public TEngineObject {
public:
    const char* ClassName() const override { return "TRegA"; }
};
class TRegB : public TEngineObject {
public:
    const char* ClassName() const override { return "TRegB"; }
};

TEST(ClassManager, FindsAnyLetterCaseAndKeepsFirstRegistration)
{
    TClassManager man;
    man.RegisterClass({"TRegA", []() -> TEngineObject* { return new TRegA(); }});
    // The same name in other letters, but with a factory for TRegB. It must be ignored: the count
    // stays 1 and every spelling still creates a TRegA.
    man.RegisterClass({"TREGA", []() -> TEngineObject* { return new TRegB(); }});
    EXPECT_EQ(man.Count(), 1u);
    for (const char* name : {"TRegA", "trega", "TREGA"}) {
        const TClassRef* cls = man.FindClass(name);
        ASSERT_NE(cls, nullptr) << name;
        TEngineObject* obj = cls->Create();
        EXPECT_STREQ(obj->ClassName(), "TRegA");
        // Objects are given back through Free, as everywhere in these tests, not by a direct
        // delete.
        obj->Free();
    }
}

TEST(ClassManager, UnknownNameIsFatal)
{
    TClassManager man;
    EXPECT_THROW(man.FindClass("TNope"), EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("Класс TNope не зарегистрирован"));
    EXPECT_EQ(yorv_test::Reports().back().Flags, "mhl");
    // LookupClass is the quiet way to ask: it returns null for an unknown name where FindClass
    // reports and throws.
    EXPECT_EQ(man.LookupClass("TNope"), nullptr);
}

// A record with one field of each kind, nested one level.
class TRecord : public TSaveDataClass {
public:
    TRecord() : TSaveDataClass(InitTag{})
    {
        // The base class works through these addresses, so the order of the calls is the order of
        // the fields in the text. The members are already built when this body runs.
        AddData(Raw, sizeof Raw);
        // The size is 0 because a string has no fixed length; its count in the text decides how
        // much is read.
        AddField(&Text, 0, sfkString);
        AddField(&Skipped, sizeof Skipped, sfkSkip);
    }
    const char* ClassName() const override { return "TRecord"; }
    uint8_t Raw[4] = {0, 0, 0, 0};
    std::string Text;
    int32_t Skipped = 0;
};

class TOuter : public TSaveDataClass {
public:
    TOuter() : TSaveDataClass(InitTag{})
    {
        AddData(&Value, sizeof Value);
        // Inner is created by its member initializer before this body runs, so the pointer is
        // valid here. The outer object owns it and frees it in its destructor.
        AddField(Inner, 0, sfkObject);
    }
    ~TOuter() override { Inner->Free(); }
    const char* ClassName() const override { return "TOuter"; }
    int32_t Value = 0;
    TRecord* Inner = new TRecord();
};

TEST(SaveData, KnownTextAndRoundTrip)
{
    auto* out = new TOuter();
    out->Value = 0x11223344;
    const uint8_t raw[4] = {0x01, 0x02, 0xAB, 0xFF};
    std::memcpy(out->Inner->Raw, raw, 4);
    out->Inner->Text = "Hi";
    out->Inner->Skipped = 99;
    TStringStream s;
    out->SaveToString(s);
    // Each field is an eight-digit hex count followed by its bytes in memory order, so 0x11223344
    // appears as 44332211 on a little-endian machine. The inner object adds no count of its own;
    // its fields simply follow, with "Hi" as 00000002 4869.
    EXPECT_EQ(s.DataString(), "00000004" "44332211" "00000004" "0102ABFF" "00000002" "4869");

    auto* in = new TOuter();
    TStringStream r(s.DataString());
    EXPECT_TRUE(in->LoadFromString(r));
    EXPECT_EQ(in->Value, 0x11223344);
    EXPECT_EQ(std::memcmp(in->Inner->Raw, raw, 4), 0);
    EXPECT_EQ(in->Inner->Text, "Hi");
    EXPECT_EQ(in->Inner->Skipped, 0) << "kind 9 is neither saved nor read";
    EXPECT_TRUE(yorv_test::Reports().empty());
    out->Free();
    in->Free();
}

TEST(SaveData, EmptyStringIsEightZeros)
{
    auto* r = new TRecord();
    TStringStream s;
    r->SaveToString(s);
    EXPECT_EQ(s.DataString(), "00000004" "00000000" "00000000");
    r->Free();
}

TEST(SaveData, BadInputIsReportedAndLeavesFieldsIntact)
{
    // The counts are hexadecimal: 00000010 claims 16 bytes for a 4-byte field. "data ends early"
    // promises 4 bytes and brings 2. The last row has a good raw field, then a string claiming
    // 7FFFFFFF bytes with only one present.
    struct Row {
        const char* name;
        std::string text;
        const char* report;
    };
    const std::vector<Row> rows = {
        {"empty stream", "", "TSaveDataClass.LoadFromString : _pStringStream - пуст  "},
        {"count larger than the field", "00000010" + std::string(32, 'A'), "exceeds field size"},
        {"huge count", "FFFFFFFF", "exceeds field size"},
        {"short count", "0000", "bad or truncated field size"},
        {"non-hex count", "0000000G01020304", "bad or truncated field size"},
        {"data ends early", "000000040102", "bad or truncated field data"},
        {"non-hex data", "00000004010203ZZ", "bad or truncated field data"},
        {"string count past the end", "0000000401020304" "7FFFFFFF41", "bad or truncated field data"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        yorv_test::Reports().clear();
        auto* r = new TRecord();
        const uint8_t before[4] = {9, 8, 7, 6};
        std::memcpy(r->Raw, before, 4);
        r->Text = "keep";
        TStringStream s(row.text);
        bool ok = true;
        // A report may end the load by throwing, as with a shut-down, or the call may return
        // false; both count as a refusal here.
        try {
            ok = r->LoadFromString(s);
        } catch (const EShutdownRequested&) {
            ok = false;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(yorv_test::Reported(row.report));
        // In that row the raw field was read in full before the string failed, so Raw already
        // holds the new bytes; only Text must be unchanged.
        if (std::string(row.name) != "string count past the end") {
            EXPECT_EQ(std::memcmp(r->Raw, before, 4), 0);
        }
        EXPECT_EQ(r->Text, "keep");
        r->Free();
    }
}

TEST(SaveData, ShorterRawFieldLoadsAndFullSizeStillFits)
{
    auto* r = new TRecord();
    // Two bytes for a four-byte field are accepted and fill its start. The final zeros are the
    // count of an empty string.
    TStringStream s1("00000002" "0102" "00000000");
    EXPECT_TRUE(r->LoadFromString(s1));
    EXPECT_EQ(r->Raw[0], 1);
    EXPECT_EQ(r->Raw[1], 2);
    TStringStream s2("00000004" "0A0B0C0D" "00000000");
    EXPECT_TRUE(r->LoadFromString(s2)) << "the declared size is kept after a shorter load";
    EXPECT_EQ(r->Raw[3], 0x0D);
    r->Free();
}

TEST(SaveData, PlainConstructionIsRefused)
{
    // The constructor without InitTag is the one that throws, so Free is never reached and the new
    // expression releases the memory itself.
    EXPECT_THROW(
        {
            auto* p = new TSaveDataClass();
            p->Free();
        },
        EShutdownRequested);
    EXPECT_TRUE(yorv_test::Reported("TSaveDataClass.Create: use init"));
}

}  // namespace
