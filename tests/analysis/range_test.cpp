// The range request a pane makes (GetRange): every id of the catalog is a member of the set, and
// bars outside the series or line counts out of bounds have no values. (The request against the
// one-bar path, every line count and day count of every member, is BadBar.OneRuleOnEveryPath.)
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "analysis/catalog.h"
#include "analysis/techset.h"
#include "reference.h"

namespace {

constexpr int kBars = 600;

// A walk with a suspension (bars 150-189 and two single days) and one broken bar.
CKData MakeSeries(int badBar, void (*breakBar)(KDATA&)) {
    CKData walk;
    MakeWalk(walk, kBars, 23);
    CKData k;
    for (int i = 0; i < kBars; ++i) {
        const bool off = (i >= 150 && i < 190) || i == 60 || i == 320;
        k.Add(off ? ref::Suspended(k[i - 1]) : walk[i]);
        k[i].date = 20000101 + i;
    }
    breakBar(k[badBar]);
    return k;
}

void AllNaN(KDATA& b) {
    const float x = std::numeric_limits<float>::quiet_NaN();
    b.open = b.high = b.low = b.close = b.volume = b.amount = x;
}

TEST(RangeRequest, CoversEveryIdOfTheCatalog) {
    int ids = 0;
    for (int p = 0; p < CTechSet::kMembers; ++p) {
        const int id = CTechSet::GetMemberId(p);
        EXPECT_FALSE(GetTechnicalShortName(id).empty()) << id;
        ++ids;
    }
    EXPECT_EQ(ids, 58);
}

TEST(RangeRequest, BarsOutsideTheSeriesHaveNoValues) {
    CKData k = MakeSeries(400, AllNaN);
    CMACD macd;
    macd.SetKData(&k);
    std::vector<double> lines[4];
    double* out[4];
    for (int l = 0; l < 4; ++l) lines[l].assign(40, 0), out[l] = lines[l].data();
    std::vector<unsigned char> valid(40, 9);
    ASSERT_TRUE(macd.GetRange(4, kBars - 20, kBars + 19, out, valid.data()));
    for (int at = 0; at < 40; ++at) EXPECT_EQ(int(valid[size_t(at)]), at < 20 ? 1 : 0) << at;
    CTechnique none;
    EXPECT_FALSE(none.GetRange(1, 0, 9, out, valid.data()));
    for (int at = 0; at < 10; ++at) EXPECT_EQ(valid[size_t(at)], 0);
    EXPECT_FALSE(macd.GetRange(0, 0, 9, out, valid.data()));
    EXPECT_FALSE(macd.GetRange(6, 0, 9, out, valid.data()));
}

}  // namespace
