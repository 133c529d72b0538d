/*
 * Tests that a CTechSet writes its parameter block to match stored golden bytes and reads it back.
 * It also checks that a damaged block is rejected with the defaults kept, that one SetKData binds
 * every member, and that copying parameters drops cached results only when the values change. The
 * fixture's Store writes a set through CSPFile and CSPArchive and reads the file back as bytes.
 * Load writes bytes to the same file and deserializes them. Both use one temp path, which TearDown
 * removes after each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "analysis/techset.h"
#include "base/spfile.h"
#include "series.h"
#include "test_files.h"

namespace {

using velmora_test::ReadTestFile;
using velmora_test::WriteTestFile;

class TechSetTest : public testing::Test {
protected:
    // Store and Load both use this one path, so each call overwrites the file the last call left.
    std::string path = testing::TempDir() + "velmora_techset_block.bin";
    void TearDown() override { std::remove(path.c_str()); }

    std::string Store(CTechSet& set) {
        {
            CSPFile f;
            EXPECT_EQ(f.Open(path.c_str(), CSPFile::modeCreate | CSPFile::modeWrite), 1);
            CSPArchive ar(&f, CSPArchive::store);
            EXPECT_TRUE(set.Serialize(ar));
            ar.Close();
        }
        return ReadTestFile(path);
    }
    // Returns the result of Serialize in load mode, so false means the read failed. The Open check
    // is only an EXPECT, so the test goes on even if opening fails.
    bool Load(CTechSet& set, const std::string& bytes) {
        WriteTestFile(path, bytes);
        CSPFile f;
        EXPECT_EQ(f.Open(path.c_str(), CSPFile::modeRead), 1);
        CSPArchive ar(&f, CSPArchive::load);
        return set.Serialize(ar);
    }
    // Reads the 4 bytes at byte offset at as an int32 in host byte order, e.g. IntAt(b, 8) is the
    // third int of the block.
    static int32_t IntAt(const std::string& b, size_t at) {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
};

TEST_F(TechSetTest, FreshBlockMatchesGoldenBytes) {
    CTechSet set;
    std::string bytes = Store(set);
    std::string golden = ReadTestFile(std::string(VELMORA_TEST_SOURCE_DIR) + "/tests/analysis/data/techset_block.bin");
    ASSERT_EQ(golden.size(), 1686u);
    EXPECT_TRUE(bytes == golden);
    // MA first: type 1, the count 3 with 5, 10, 20, then its four levels.
    const int32_t head[] = {1, 3, 5, 10, 20, 15, -15, 10, -10};
    // Checks the first nine ints, at byte offsets 0, 4, … 32.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(IntAt(bytes, 4 * i), head[i]);
    // The last 200 ints of the block, from offset size-800 to size-4, must each be -1.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(IntAt(bytes, bytes.size() - 4 * (200 - i)), -1);
}

TEST_F(TechSetTest, RoundTripAndWhatIsNotStored) {
    CTechSet a;
    // MA's day list becomes the single entry 7, so its caption reads "(7)".
    a.m_MA.m_days.RemoveAll();
    a.m_MA.m_days.Add(7);
    a.m_BOLL.m_doubles[CBOLL::kUpWidth] = 2.5;
    a.m_DJ.m_strings[CDJ::kShenzhenCode] = "399001_0";
    a.m_MACD.m_ints[CMACD::kSignal] = 5;
    a.m_CCI.m_doubles[0] = 0.02;
    a.m_MOBV.m_ints[0] = 3;   // not stored
    a.m_MOBV.m_ints[2] = 13;  // stored
    a.m_SelfTechnique1.m_ints[0] = 6;
    a.m_SelfTechnique5.m_ints[3] = 0;
    std::string bytes = Store(a);
    CTechSet b;
    ASSERT_TRUE(Load(b, bytes));
    EXPECT_EQ(b.m_MA.GetNameParams(), "(7)");
    EXPECT_EQ(b.m_BOLL.m_doubles[CBOLL::kUpWidth], 2.5);
    EXPECT_EQ(b.m_DJ.m_strings[CDJ::kShenzhenCode], "399001_0");
    // Only the signal changed, so the caption keeps 12 and 26 and ends in 5.
    EXPECT_EQ(b.m_MACD.GetNameParams(), "(12,26,5)");
    EXPECT_EQ(b.m_CCI.m_doubles[0], 0.02);
    // MOBV's first int is not stored, so b keeps its default of 10 rather than 3.
    EXPECT_EQ(b.m_MOBV.m_ints[0], 10);
    EXPECT_EQ(b.m_MOBV.m_ints[2], 13);
    // The loaded values differ from those set in a: 5 instead of 6 here, and 1 instead of 0 on the
    // next line.
    EXPECT_EQ(b.m_SelfTechnique1.m_ints[0], 5);
    EXPECT_EQ(b.m_SelfTechnique5.m_ints[3], 1);
    // Storing b again gives the same bytes, so neither the unstored MOBV value nor the values that
    // changed on load alter the block.
    EXPECT_TRUE(Store(b) == bytes);
}

TEST_F(TechSetTest, DamagedBlockKeepsDefaults) {
    CTechSet fresh;
    std::string good = Store(fresh);
    // A huge day-count array count, then a block cut short.
    std::string huge = good;
    // Offset 4 holds the MA day count, which is 3 in head above.
    int32_t big = 0x40000000;
    std::memcpy(&huge[4], &big, 4);
    // Drops the last 10 bytes, so the load runs out of input.
    std::string cut = good.substr(0, good.size() - 10);
    for (const std::string& bad : {huge, cut}) {
        CTechSet set;
        // PSY is set away from its default before the failed load.
        set.m_PSY.m_ints[0] = 30;
        EXPECT_FALSE(Load(set, bad));
        // After a failed load, MA still has its three default days and PSY is back at 12, not 30.
        EXPECT_EQ(set.m_MA.m_days.GetSize(), 3);
        EXPECT_EQ(set.m_PSY.m_ints[0], 12);
    }
    // Loaded invalid values give way to the defaults at the next computation.
    std::string invalid = good;
    int32_t zero = 0;
    // Offset 0 is MA's type, which is 1 in head above.
    std::memcpy(&invalid[0], &zero, 4);  // MA type 0
    CTechSet set;
    ASSERT_TRUE(Load(set, invalid));
    EXPECT_EQ(set.m_MA.m_ints[CMA::kType], 0);
    CKData k;
    MakeWalk(k, 30);
    set.SetKData(&k);
    double v;
    // Calculate puts the type back to 1, as the next line checks.
    ASSERT_TRUE(set.m_MA.Calculate(&v, 20, 5, false));
    EXPECT_EQ(set.m_MA.m_ints[CMA::kType], 1);
}

TEST_F(TechSetTest, MembersOrderBindingAndValidity) {
    CTechSet set;
    // GetMemberId maps a position to an id, e.g. position 53 gives 8, and GetMember(53) is
    // m_SelfTechnique1.
    EXPECT_EQ(CTechSet::GetMemberId(0), 1);
    EXPECT_EQ(CTechSet::GetMemberId(7), 9);
    EXPECT_EQ(CTechSet::GetMemberId(53), 8);
    EXPECT_EQ(CTechSet::GetMemberId(57), 58);
    EXPECT_EQ(set.GetMember(53), &set.m_SelfTechnique1);
    CKData k;
    MakeWalk(k, 10);
    set.SetKData(&k);
    // A single SetKData binds all kMembers members to k, and each starts with valid parameters.
    for (int i = 0; i < CTechSet::kMembers; ++i) {
        EXPECT_EQ(set.GetMember(i)->GetKData(), &k) << i;
        EXPECT_TRUE(set.GetMember(i)->IsValidParameters()) << i;
    }
    // Captions by table.
    struct Case { CParamTech* t; const char* caption; };
    // MIKE's caption has no parentheses and SAR's is empty.
    const Case cases[] = {{&set.m_MA, "(5,10,20)"}, {&set.m_BBI, "(3,6,12,24)"}, {&set.m_BOLL, "(20,2,2)"},
                          {&set.m_MIKE, "12"}, {&set.m_PSY, "(12)"}, {&set.m_VOLUME, "(5,10)"},
                          {&set.m_MOBV, "(12,26)"}, {&set.m_OSC, "(10.6)"}, {&set.m_KDJ, "(9,3,3,1)"},
                          {&set.m_CR, "(26,10,20,40,62)"}, {&set.m_SAR, ""}, {&set.m_SelfTechnique5, "(9,3,3,1)"}};
    for (const Case& c : cases) EXPECT_EQ(c.t->GetNameParams(), c.caption);
    // Validity table.
    set.m_SAR.m_doubles[CSAR::kStep] = 0;
    EXPECT_FALSE(set.m_SAR.IsValidParameters());
    set.m_PSY.m_ints[CPSY::kBuy] = 16;
    EXPECT_FALSE(set.m_PSY.IsValidParameters());
    set.m_MACD.m_ints[CMACD::kLong] = 1025;
    EXPECT_FALSE(set.m_MACD.IsValidParameters());
    set.m_DJ.m_strings[0].clear();
    EXPECT_FALSE(set.m_DJ.IsValidParameters());
    // SelfTechnique5 accepts J mode 0 while KDJ rejects it, though both show "(9,3,3,1)".
    set.m_SelfTechnique5.m_ints[3] = 0;  // J mode 0 is its own choice
    EXPECT_TRUE(set.m_SelfTechnique5.IsValidParameters());
    set.m_KDJ.m_ints[3] = 0;
    EXPECT_FALSE(set.m_KDJ.IsValidParameters());
}

TEST_F(TechSetTest, CopyParametersClearsOnlyOnChange) {
    CKData k;
    MakeWalk(k, 60);
    CMACD chart, profile;
    chart.SetKData(&k);
    double v[4];
    ASSERT_TRUE(chart.Calculate(&v[0], &v[1], &v[2], &v[3], 50, false));
    // profile is default-built, so its values equal chart's and the results cached at 50 stay.
    chart.CopyParameters(profile);  // the same values: the cache stays
    EXPECT_TRUE(chart.GetCached(3, 50, nullptr));
    profile.m_ints[CMACD::kShort] = 6;
    chart.CopyParameters(profile);
    EXPECT_FALSE(chart.GetCached(3, 50, nullptr));
    double w[4];
    ASSERT_TRUE(chart.Calculate(&w[0], &w[1], &w[2], &w[3], 50, false));
    // The third output differs once the short period goes from 12 to 6.
    EXPECT_NE(v[2], w[2]);
}

// Parameters out of range, as a hand-edited profile keeps them, are taken as the defaults that
// every computation uses for them: the chart's copy, made at every paint, then names what it
// draws and keeps what it computed.
TEST_F(TechSetTest, CopyUsableParametersTakesTheDefaultsForParametersOutOfRange) {
    CKData k;
    MakeWalk(k, 60);
    CTechSet chart, profile;
    chart.SetKData(&k);
    struct Case {
        const char* what;
        CParamTech* mine;
        CParamTech* theirs;
        std::function<void()> edit;
        const char* caption;
    };
    const Case cases[] = {
        {"a band of no width", &chart.m_BOLL, &profile.m_BOLL, [&] { profile.m_BOLL.m_doubles[CBOLL::kUpWidth] = 0; },
         "(20,2,2)"},
        {"an average of 0 days", &chart.m_KST, &profile.m_KST, [&] { profile.m_KST.m_days[0] = 0; }, "(9,12,18,24)"},
        {"2^31-1 days", &chart.m_MACD, &profile.m_MACD, [&] { profile.m_MACD.m_ints[CMACD::kLong] = 0x7FFFFFFF; },
         "(12,26,9)"},
        {"a negative step", &chart.m_SAR, &profile.m_SAR, [&] { profile.m_SAR.m_doubles[CSAR::kStep] = -0.02; }, ""},
        {"a valid change", &chart.m_PSY, &profile.m_PSY, [&] { profile.m_PSY.m_ints[0] = 6; }, "(6)"},
    };
    for (const Case& c : cases) {
        double lo, hi;
        // GetMinMaxInfo over bars 0 to 59 fills the cache that cached() then checks at bar 59.
        ASSERT_TRUE(c.mine->GetMinMaxInfo(0, 59, &lo, &hi)) << c.what;
        auto cached = [&] {
            // True if any of the kLines lines has a value cached at bar 59.
            for (int line = 1; line <= CTechnique::kLines; ++line)
                if (c.mine->GetCached(line, 59, nullptr)) return true;
            return false;
        };
        ASSERT_TRUE(cached()) << c.what;
        // The edit runs once, before the check, so valid is false for the first four cases and
        // true for PSY.
        const bool valid = [&] { c.edit(); return c.theirs->IsValidParameters(); }();
        // Two copies show the result holds: each out-of-range copy gives the defaults and keeps
        // the cache. A valid change drops the cache on the first copy, and the loop then stops.
        for (int copy = 1; copy <= 2; ++copy) {
            c.mine->CopyUsableParameters(*c.theirs);
            EXPECT_EQ(c.mine->GetNameParams(), c.caption) << c.what;
            EXPECT_TRUE(c.mine->IsValidParameters()) << c.what;
            // The defaults' cache stays; a valid change drops it.
            EXPECT_EQ(cached(), !valid) << c.what << ", copy " << copy;
            if (valid) break;
        }
    }
}

}  // namespace
