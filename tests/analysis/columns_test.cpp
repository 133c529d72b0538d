// The indicators that read the series' bar columns (CKData::GetColumn): a whole-series computation
// takes no writable access to the series, so the next indicator of a chart finds the columns
// read; and after a bar changes, the next computation gives what a series that never had columns
// gives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "analysis/catalog.h"
#include "analysis/techset.h"
#include "series.h"

namespace {

struct ColumnCase {
    const char* name;
    std::function<CTechnique*()> make;
    int lines;
    int field;      // a column it reads
    int after = 0;  // the changed bar shows in the line this many bars later
};

template <class T>
std::function<CTechnique*()> Make() {
    return [] { return new T; };
}

TEST(SeriesColumns, IndicatorsSeeChangedBars) {
    const ColumnCase cases[] = {
        {"MTM", Make<CMTM>(), 2, CKData::fieldClose},       {"ROC", Make<CROC>(), 2, CKData::fieldClose},
        {"PCNT", Make<CPCNT>(), 2, CKData::fieldClose},     {"BOLL", Make<CBOLL>(), 3, CKData::fieldClose},
        {"MAOSC", Make<CMAOSC>(), 2, CKData::fieldClose},   {"VROC", Make<CVROC>(), 2, CKData::fieldVolume},
        {"VOLUME", Make<CVOLUME>(), 2, CKData::fieldVolume},
        {"JPBD", Make<CSelfTechnique2>(), 4, CKData::fieldClose}, {"DKNL", Make<CSelfTechnique3>(), 4, CKData::fieldClose},
        {"JPTD", Make<CSelfTechnique4>(), 4, CKData::fieldClose},
        {"BIAS", Make<CBIAS>(), 1, CKData::fieldClose},     {"OSC", Make<COSC>(), 2, CKData::fieldClose},
        {"DPO", Make<CDPO>(), 2, CKData::fieldClose},       {"KST", Make<CKST>(), 2, CKData::fieldClose},
        {"UOS", Make<CUOS>(), 2, CKData::fieldClose},
        {"CV", Make<CCV>(), 1, CKData::fieldHigh},          {"ATR", Make<CATR>(), 1, CKData::fieldHigh},
        {"CDP", Make<CCDP>(), 4, CKData::fieldHigh, 1},    {"BBI", Make<CBBI>(), 1, CKData::fieldClose},
        {"DMKI", Make<CDMKI>(), 1, CKData::fieldHigh},     {"AD", Make<CAD>(), 1, CKData::fieldVolume},
        {"DMI", Make<CDMI>(), 4, CKData::fieldHigh},       {"SAR", Make<CSAR>(), 1, CKData::fieldHigh, 1},
        {"EMV", Make<CEMV>(), 2, CKData::fieldVolume},
        {"MACD", Make<CMACD>(), 4, CKData::fieldClose},    {"VMACD", Make<CVMACD>(), 4, CKData::fieldVolume},
        {"FXKP", Make<CSelfTechnique1>(), 5, CKData::fieldLow},
        {"NVRSI", Make<CNVRSI>(), 1, CKData::fieldVolume}, {"36BIAS", Make<C36BIAS>(), 1, CKData::fieldClose},
        {"HLC", Make<CHLC>(), 2, CKData::fieldHigh},       {"CI", Make<CCI>(), 1, CKData::fieldOpen},
        {"PV", Make<CPV>(), 1, CKData::fieldAmount},       {"ARBR", Make<CARBR>(), 2, CKData::fieldHigh},
    };
    const int bars = 3000, changed = 1500;
    // How the bar is changed, one way for each case in turn.
    const std::function<void(CKData&)> changes[] = {
        [](CKData& k) { k[changed].close *= 1.5f, k[changed].high *= 1.5f, k[changed].volume *= 3; },
        [](CKData& k) {
            k.ElementAt(changed).close *= 1.5f, k.ElementAt(changed).high *= 1.5f, k.ElementAt(changed).volume *= 3;
        },
        [](CKData& k) {
            k.GetData()[changed].close *= 1.5f, k.GetData()[changed].high *= 1.5f, k.GetData()[changed].volume *= 3;
        },
        [](CKData& k) {
            KDATA b = k[changed];
            b.close *= 1.5f, b.high *= 1.5f, b.volume *= 3;
            k.ReplaceAt(changed, b);
        },
    };
    // Every other column read, as a chart's earlier panes leave them: a pass reads the columns of
    // several fields only when at most one is still to be read, and this one is.
    auto readOthers = [](const CKData& k, int field) {
        for (int f = 0; f < CKData::kBarFields; ++f)
            if (f != field) {
                ASSERT_NE(k.GetColumn(f), nullptr);
            }
    };
    int c = 0;
    for (const ColumnCase& cs : cases) {
        CKData k;
        MakeWalk(k, bars, 11);
        const int probe = changed + cs.after;
        std::unique_ptr<CTechnique> t(cs.make());
        t->SetKData(&k);
        readOthers(k, cs.field);
        const uint64_t count = k.GetChangeCount();
        ASSERT_TRUE(t->PrepareCache(0, -1, true)) << cs.name;
        EXPECT_EQ(k.GetChangeCount(), count) << cs.name << ": a whole-series pass takes no writable access";
        EXPECT_TRUE(k.HasColumn(cs.field)) << cs.name << ": the pass reads the column";
        double before = 0, after = 0;
        ASSERT_TRUE(t->GetCached(1, probe, &before)) << cs.name;

        changes[c++ % 4](k);
        readOthers(k, cs.field);
        t->Clear();
        ASSERT_TRUE(t->PrepareCache(0, -1, true)) << cs.name;
        ASSERT_TRUE(t->GetCached(1, probe, &after)) << cs.name;
        EXPECT_NE(after, before) << cs.name << ": the change reaches the line";
        // A copy of the changed series has never had columns.
        CKData copy(k);
        std::unique_ptr<CTechnique> fresh(cs.make());
        fresh->SetKData(&copy);
        ASSERT_TRUE(fresh->PrepareCache(0, -1, true)) << cs.name;
        for (int i = 0; i < bars; ++i)
            for (int line = 1; line <= cs.lines; ++line) {
                double got = 0, want = 0;
                const bool has = t->GetCached(line, i, &got);
                ASSERT_EQ(has, fresh->GetCached(line, i, &want)) << cs.name << " line " << line << " bar " << i;
                if (has) {
                    ASSERT_EQ(got, want) << cs.name << " line " << line << " bar " << i;
                }
            }
    }
}


// Every built-in indicator's whole-series pass, each on a series whose columns are all read (as a
// chart's earlier indicators leave them): afterwards every column is still valid, so the next
// indicator reads the columns, not the records again.
TEST(SeriesColumns, WholeSeriesPassesKeepTheColumns) {
    CKData k;
    MakeWalk(k, 2000, 13);
    for (int p = 0; p < CTechSet::kMembers; ++p) {
        const std::string name = GetTechnicalShortName(CTechSet::GetMemberId(p));
        for (int f = 0; f < CKData::kBarFields; ++f) ASSERT_NE(k.GetColumn(f), nullptr);
        CTechSet set;
        CTechnique& t = *set.GetMember(p);
        t.SetKData(&k);
        const uint64_t count = k.GetChangeCount();
        t.PrepareCache(0, -1, true);
        EXPECT_EQ(k.GetChangeCount(), count) << name << ": the pass took writable access to the bars";
        for (int f = 0; f < CKData::kBarFields; ++f) EXPECT_TRUE(k.HasColumn(f)) << name << ": column " << f << " stale";
    }
}

}  // namespace

// A pass that can read the records as fast reads the columns of several fields only when at most
// one of them is still to be read: reading each costs about a pass over the records.
TEST(SeriesColumns, SeveralUnreadColumnsAreLeftToTheRecords) {
    CKData k;
    MakeWalk(k, 3000, 11);
    CCI ci;
    ci.SetKData(&k);
    ASSERT_TRUE(ci.PrepareCache(0, -1, true));
    for (int f = 0; f < CKData::kBarFields; ++f) EXPECT_FALSE(k.HasColumn(f)) << "field " << f;
    const CKData& read = k;
    for (int f : {CKData::fieldHigh, CKData::fieldLow, CKData::fieldClose, CKData::fieldVolume})
        ASSERT_NE(read.GetColumn(f), nullptr);
    ci.Clear();
    ASSERT_TRUE(ci.PrepareCache(0, -1, true));
    EXPECT_TRUE(k.HasColumn(CKData::fieldOpen)) << "the one column still to be read is read";
}
