// The indicator table's rows against what is derived from them: the set's members and their
// order, the catalogue's names, the profile's default indicator list and the overlays.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "analysis/catalog.h"
#include "analysis/stprofile.h"
#include "analysis/techset.h"
#include "analysis/techtable.h"
#include "analysis/techuser.h"

namespace {

TEST(IndicatorTable, SetMembersFollowTheRows) {
    CTechSet set;
    for (int i = 0; i < CTechSet::kMembers; ++i) {
        EXPECT_EQ(CTechSet::GetMemberId(i), kBuiltInIndicators[i].id) << i;
        EXPECT_EQ(BuiltInIndicatorPosition(kBuiltInIndicators[i].id), i) << i;
    }
    EXPECT_EQ(CTechSet::GetMemberId(-1), 0);
    EXPECT_EQ(CTechSet::GetMemberId(CTechSet::kMembers), 0);
    // Each row's member is the set's object at the row's position, of the row's class.
#define CHECK_MEMBER(id, cls, member, ...)                                                  \
    EXPECT_EQ(set.GetMember(BuiltInIndicatorPosition(id)), &set.m_##member) << #member;     \
    EXPECT_NE(dynamic_cast<cls*>(set.GetMember(BuiltInIndicatorPosition(id))), nullptr) << #cls;
    VELMORA_BUILTIN_INDICATORS(CHECK_MEMBER)
#undef CHECK_MEMBER
}

TEST(IndicatorTable, CatalogueNamesComeFromTheRows) {
    std::set<std::string> shortNames;
    for (const BuiltInIndicator& row : kBuiltInIndicators) {
        EXPECT_EQ(FindBuiltInIndicator(row.id), &row);
        EXPECT_EQ(GetTechnicalName(row.id), row.name) << row.id;
        EXPECT_EQ(GetTechnicalShortName(row.id), row.shortName) << row.id;
        EXPECT_TRUE(shortNames.insert(row.shortName).second) << row.shortName;
    }
    // Past the rows on both sides, and up to the plug-ins, nothing is named.
    for (int id : {-1, 0, kLastBuiltInIndicatorId + 1, kTechUserIdBase - 1}) {
        EXPECT_EQ(FindBuiltInIndicator(id), nullptr) << id;
        EXPECT_EQ(GetTechnicalName(id), "") << id;
        EXPECT_EQ(GetTechnicalShortName(id), "") << id;
    }
    EXPECT_EQ(GetTechnicalShortName(9), "MACD");
    EXPECT_EQ(GetTechnicalShortName(kLastBuiltInIndicatorId), "HDLY");
}

TEST(IndicatorTable, OverlaysAndDefaultList) {
    for (const BuiltInIndicator& row : kBuiltInIndicators)
        EXPECT_EQ(IsOverlayIndicator(row.id), row.place == kPlaceOverlay) << row.id;
    EXPECT_FALSE(IsOverlayIndicator(0));
    EXPECT_FALSE(IsOverlayIndicator(kTechUserIdBase));
    EXPECT_EQ(kFirstPaneIndicatorId, 9);
    // Without plug-ins the list of all indicators is every row, by id.
    CStProfile profile;
    CSPDWordArray shown;
    profile.SetDefaultIndicators(shown);
    const CSPDWordArray all = profile.GetAllIndicators();
    ASSERT_EQ(all.GetSize(), kBuiltInIndicatorCount + TechUserGetCount());
    for (int i = 0; i < kBuiltInIndicatorCount; ++i) EXPECT_EQ(int(all[i]), i + 1) << i;
}

TEST(IndicatorTable, PaneRowsAreWhole) {
    for (const BuiltInIndicator& row : kBuiltInIndicators) {
        if (row.place == kPlaceOverlay) continue;
        EXPECT_GE(row.grid, row.id == 10 ? 0 : 3) << row.id;  // MIKE draws a table, no grid
        EXPECT_TRUE(row.decimals == 0 || row.decimals == 2) << row.id;
        for (int k = 0; k < 5; ++k) {
            const char* name = row.lineNames.names[k];
            EXPECT_EQ(name != nullptr, row.lines >= 2 && k < row.lines) << row.id << " line " << k;
        }
    }
}

}  // namespace
