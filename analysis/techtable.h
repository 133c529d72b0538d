// The built-in indicators, one row each. Everything that names a built-in indicator comes from
// these rows: the members of CTechSet and their order, the catalogue's names, the K-line chart's
// pane table, the first and last ids the next/previous keys walk, the search box's indicator
// entries and the frame's menu commands. Compile-time checks below hold the rows together.
//
// The profile's parameter block (CTechSet::Serialize) is the stored parameters of every member
// (the upper-case letters of its layout) in row order, then kReservedInts ints of -1; it carries
// no count and no tags, so a profile is read back member by member in row order. Rule for a new
// row: it goes last, and
//   - a member that stores nothing (a layout of lower-case letters only) leaves the block's bytes
//     as they are: nothing more to do;
//   - a member that stores parameters makes the block longer, and a profile written before would
//     be read out of step (its reserved ints and what follows them taken for the new member's
//     parameters). Raise CStProfile::kVersion and read the new member's parameters only from a
//     profile of that version or later (CStProfile::Read keeps the current values for the rest),
//     and add the new golden block to tests/analysis/techset_test.cpp.
// Never reorder or drop a row: the block of every saved profile follows this order.
#pragma once

#include <cstddef>

#include "base/commandids.h"

// Where an indicator is drawn.
enum IndicatorPlace {
    kPlaceOverlay,  // over the price pane (charts/overlays.cpp); on the overlay list
    kPlacePlain,    // a pane drawn from its row: the grid, the decimals and the lines
    kPlaceOwn,      // a pane with a drawer of its own (charts/techpane.cpp)
};

// Names of a plain pane's lines (none for one line or a line per day count).
struct IndicatorLineNames {
    const char* names[5];
};
constexpr IndicatorLineNames RowLines(const char* a = nullptr, const char* b = nullptr, const char* c = nullptr,
                                   const char* d = nullptr, const char* e = nullptr) {
    return {{a, b, c, d, e}};
}

// X(id, class, member, name, short name, place, grid, decimals, lines, line names, menu command)
//   member   the CTechSet member m_<member>
//   grid     the pane's grid lines, decimals its scale's (0 for an overlay)
//   lines    of a plain pane: 0 one line per day count, 1 one line titled by the short name,
//            2 to 5 named lines (0 for any other place)
//   command  the frame's menu command that switches to it; 0 when no menu item does
// Rows in the order of the parameter block.
#define VELMORA_BUILTIN_INDICATORS(X)                                                                 \
    X(1, CMA, MA, "移动平均线", "MA", kPlaceOverlay, 0, 0, 0, RowLines(), ID_INDICATOR_MA)                          \
    X(2, CBBI, BBI, "多空指标", "BBI", kPlaceOverlay, 0, 0, 0, RowLines(), ID_INDICATOR_BBI)                         \
    X(3, CBOLL, BOLL, "布林带", "BOLL", kPlaceOverlay, 0, 0, 0, RowLines(), ID_INDICATOR_BOLL)                        \
    X(4, CPV, PV, "zu均价线", "PV", kPlaceOverlay, 0, 0, 0, RowLines(), ID_INDICATOR_PV)                            \
    X(5, CSAR, SAR, "停损点转向指标", "SAR", kPlaceOverlay, 0, 0, 0, RowLines(), ID_INDICATOR_SAR)                   \
    X(6, CDJ, DJ, "叠加图", "DJ", kPlaceOverlay, 0, 0, 0, RowLines(), ID_INDICATOR_DJ)                              \
    X(7, CCW, CW, "筹码分布图", "CW", kPlaceOverlay, 0, 0, 0, RowLines(), ID_INDICATOR_CW)                          \
    X(9, CMACD, MACD, "指数平滑异同移动平均线", "MACD", kPlaceOwn, 5, 2, 0, RowLines(), ID_INDICATOR_MACD)            \
    X(10, CMIKE, MIKE, "麦克指标", "MIKE", kPlaceOwn, 0, 0, 0, RowLines(), ID_INDICATOR_MIKE)                         \
    X(11, CPSY, PSY, "心理线", "PSY", kPlacePlain, 5, 0, 1, RowLines(), ID_INDICATOR_PSY)                            \
    X(12, CVOLUME, VOLUME, "成交量", "VOLUME", kPlaceOwn, 3, 0, 0, RowLines(), ID_INDICATOR_VOLUME)                     \
    X(13, CNVI, NVI, "负成交量指标", "NVI", kPlacePlain, 5, 0, 2, RowLines("NVI", "MA"), ID_INDICATOR_NVI)           \
    X(14, CPVI, PVI, "正成交量指标", "PVI", kPlacePlain, 5, 0, 2, RowLines("PVI", "MA"), ID_INDICATOR_PVI)           \
    X(15, CVR, VR, "容量比率", "VR", kPlacePlain, 5, 0, 1, RowLines(), ID_INDICATOR_VR)                             \
    X(16, CVROC, VROC, "成交量变动率指标", "VROC", kPlacePlain, 5, 0, 2, RowLines("VROC", "MA"), ID_INDICATOR_VROC)   \
    X(17, COBV, OBV, "能量线", "OBV", kPlacePlain, 3, 0, 1, RowLines(), ID_INDICATOR_OBV)                            \
    X(18, CMOBV, MOBV, "主力进出", "MOBV", kPlacePlain, 3, 0, 3, RowLines("SHT", "MED", "LNG"), ID_INDICATOR_MOBV)    \
    X(19, CMFI, MFI, "资金流动指数", "MFI", kPlacePlain, 5, 0, 1, RowLines(), ID_INDICATOR_MFI)                      \
    X(20, CVMACD, VMACD, "量指数平滑异同移动平均线", "VMACD", kPlaceOwn, 5, 2, 0, RowLines(), ID_INDICATOR_VMACD)      \
    X(21, CWVAD, WVAD, "威廉变异离散量", "WVAD", kPlacePlain, 3, 0, 1, RowLines(), ID_INDICATOR_WVAD)                 \
    X(22, CEMV, EMV, "简易波动指标", "EMV", kPlacePlain, 5, 2, 2, RowLines("EMV", "MA"), ID_INDICATOR_EMV)           \
    X(23, CVRSI, VRSI, "量相对强弱指标", "VRSI", kPlacePlain, 5, 0, 1, RowLines(), ID_INDICATOR_VRSI)                 \
    X(24, CNVRSI, NVRSI, "新量相对强弱指标", "NVRSI", kPlacePlain, 5, 0, 1, RowLines(), ID_INDICATOR_NVRSI)            \
    X(25, CAD, AD, "聚/散指标", "AD", kPlacePlain, 5, 0, 1, RowLines(), ID_INDICATOR_AD)                            \
    X(26, CCI, CI, "累积指数", "CI", kPlacePlain, 5, 0, 1, RowLines(), ID_INDICATOR_CI)                             \
    X(27, CKDJ, KDJ, "随机指标", "KDJ", kPlacePlain, 5, 0, 3, RowLines("K", "D", "J"), ID_INDICATOR_KDJ)             \
    X(28, CR, R, "威廉指标", "R", kPlacePlain, 5, 0, 1, RowLines(), ID_INDICATOR_R)                                \
    X(29, CRSI, RSI, "相对强弱指标", "RSI", kPlacePlain, 5, 0, 0, RowLines(), ID_INDICATOR_RSI)                      \
    X(30, CBIAS, BIAS, "乖离率", "BIAS", kPlacePlain, 5, 2, 1, RowLines(), ID_INDICATOR_BIAS)                         \
    X(31, CMTM, MTM, "动量指标", "MTM", kPlacePlain, 5, 0, 2, RowLines("MTM", "MA"), ID_INDICATOR_MTM)               \
    X(32, CDMI, DMI, "动向指标", "DMI", kPlacePlain, 5, 0, 4, RowLines("+DI", "-DI", "ADX", "ADXR"), ID_INDICATOR_DMI) \
    X(33, CROC, ROC, "变动率指标", "ROC", kPlacePlain, 5, 0, 2, RowLines("ROC", "MA"), ID_INDICATOR_ROC)             \
    X(34, CCCI, CCI, "顺势通道指标", "CCI", kPlacePlain, 5, 0, 2, RowLines("CCI", "MA"), ID_INDICATOR_CCI)           \
    X(35, CCV, CV, "佳庆指标", "CV", kPlaceOwn, 5, 0, 0, RowLines(), ID_INDICATOR_CV)                               \
    X(36, CARBR, ARBR, "人气意愿指标", "ARBR", kPlacePlain, 5, 0, 2, RowLines("AR", "BR"), ID_INDICATOR_ARBR)         \
    X(37, CCR, CR, "中间意愿指标", "CR", kPlacePlain, 5, 0, 5, RowLines("CR", "A", "B", "C", "D"), ID_INDICATOR_CR) \
    X(38, COSC, OSC, "摆动量", "OSC", kPlacePlain, 5, 2, 2, RowLines("OSC", "MA"), ID_INDICATOR_OSC)                 \
    X(39, CUOS, UOS, "极摆动指标", "UOS", kPlacePlain, 5, 2, 2, RowLines("UOS", "MA"), ID_INDICATOR_UOS)             \
    X(40, CMAOSC, MAOSC, "移动平均摆动量", "MAOSC", kPlacePlain, 5, 2, 2, RowLines("MAOSC", "MA"), ID_INDICATOR_MAOSC) \
    X(41, C36BIAS, 36BIAS, "3减6日乖离", "36BIAS", kPlacePlain, 5, 2, 1, RowLines(), ID_INDICATOR_BIAS36)               \
    X(42, CDPO, DPO, "去势价格摆动指数", "DPO", kPlacePlain, 5, 2, 2, RowLines("DPO", "MA"), ID_INDICATOR_DPO)       \
    X(43, CKST, KST, "确然指标", "KST", kPlacePlain, 5, 2, 2, RowLines("KST", "MA"), ID_INDICATOR_KST)               \
    X(44, CREI, REI, "范围膨胀指数", "REI", kPlacePlain, 5, 2, 1, RowLines(), 0)                         \
    X(45, CDMKI, DMKI, "迪马克尔指标", "DMKI", kPlacePlain, 5, 2, 1, RowLines(), 0)                      \
    X(46, CPCNT, PCNT, "幅度比", "PCNT", kPlacePlain, 5, 2, 2, RowLines("PCNT", "MA"), 0)                \
    X(47, CHLC, HLC, "幅度分析", "HLC", kPlacePlain, 5, 2, 2, RowLines("HLC", "MA"), 0)                  \
    X(48, CCDP, CDP, "逆势操作指标", "CDP", kPlacePlain, 5, 2, 4, RowLines("AH", "NH", "AL", "NL"), 0)   \
    X(49, CASI, ASI, "累积摆动指标", "ASI", kPlacePlain, 5, 0, 1, RowLines(), ID_INDICATOR_ASI)                      \
    X(50, CATR, ATR, "均幅指标", "ATR", kPlacePlain, 5, 2, 1, RowLines(), 0)                             \
    X(51, CCYO, CYO, "周期摆动量", "CYO", kPlacePlain, 5, 0, 2, RowLines("CYO", "MA"), ID_INDICATOR_CYO)             \
    X(52, CDCYO, DCYO, "去噪周期摆动量", "DCYO", kPlacePlain, 5, 0, 2, RowLines("DCYO", "MA"), ID_INDICATOR_DCYO)     \
    X(53, CHSL, HSL, "相对换手率", "HSL", kPlaceOwn, 5, 2, 0, RowLines(), ID_INDICATOR_HSL)                          \
    X(54, CDPER, DPER, "去势百分比指标", "DPER", kPlacePlain, 5, 0, 2, RowLines("DPER", "MA"), ID_INDICATOR_DPER)     \
    X(8, CSelfTechnique1, SelfTechnique1, "vovu", "FXKP", kPlaceOverlay, 0, 0, 0, RowLines(), ID_INDICATOR_VOVU)      \
    X(55, CSelfTechnique2, SelfTechnique2, "金牌波段", "JPBD", kPlaceOwn, 5, 2, 0, RowLines(), ID_INDICATOR_GOLD_SWING)     \
    X(56, CSelfTechnique3, SelfTechnique3, "多空能量", "DKNL", kPlaceOwn, 5, 2, 0, RowLines(), ID_INDICATOR_LONG_SHORT)     \
    X(57, CSelfTechnique4, SelfTechnique4, "极品逃顶", "JPTD", kPlaceOwn, 5, 2, 0, RowLines(), 0)        \
    X(58, CSelfTechnique5, SelfTechnique5, "海底捞月", "HDLY", kPlacePlain, 5, 0, 3, RowLines("K", "D", "J"), 0)

struct BuiltInIndicator {
    int id;
    const char* name;
    const char* shortName;
    IndicatorPlace place;
    int grid;
    int decimals;
    int lines;
    IndicatorLineNames lineNames;
    int menuCommand;
};

#define VELMORA_INDICATOR_ROW(id, cls, member, name, shortName, place, grid, decimals, lines, names, command) \
    {id, name, shortName, place, grid, decimals, lines, names, command},
// In the order of the parameter block.
inline constexpr BuiltInIndicator kBuiltInIndicators[] = {VELMORA_BUILTIN_INDICATORS(VELMORA_INDICATOR_ROW)};
#undef VELMORA_INDICATOR_ROW

constexpr int kBuiltInIndicatorCount = int(sizeof kBuiltInIndicators / sizeof kBuiltInIndicators[0]);
// The ids are 1 to the count (checked below).
constexpr int kLastBuiltInIndicatorId = kBuiltInIndicatorCount;

namespace indicator_table_detail {
struct Positions {
    int at[kBuiltInIndicatorCount + 1];
};
constexpr Positions MakePositions() {
    Positions p{};
    for (int& at : p.at) at = -1;
    for (int i = 0; i < kBuiltInIndicatorCount; ++i) {
        const int id = kBuiltInIndicators[i].id;
        if (id >= 1 && id <= kLastBuiltInIndicatorId) p.at[id] = i;
    }
    return p;
}
inline constexpr Positions kPositions = MakePositions();

constexpr bool EveryIdOnce() {
    for (int id = 1; id <= kLastBuiltInIndicatorId; ++id) {
        int seen = 0;
        for (const BuiltInIndicator& r : kBuiltInIndicators) seen += r.id == id;
        if (seen != 1) return false;
    }
    return true;
}
constexpr bool Equal(const char* a, const char* b) {
    if (!a || !b) return a == b;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
constexpr bool NamesAndCommandsOnce() {
    for (int i = 0; i < kBuiltInIndicatorCount; ++i) {
        const BuiltInIndicator& r = kBuiltInIndicators[i];
        if (!r.name || !*r.name || !r.shortName || !*r.shortName) return false;
        for (int j = i + 1; j < kBuiltInIndicatorCount; ++j) {
            const BuiltInIndicator& s = kBuiltInIndicators[j];
            if (Equal(r.shortName, s.shortName) || (r.menuCommand != 0 && r.menuCommand == s.menuCommand)) return false;
        }
    }
    return true;
}
constexpr bool PanesAreWhole() {
    for (const BuiltInIndicator& r : kBuiltInIndicators) {
        if (r.place == kPlaceOverlay && (r.grid != 0 || r.lines != 0)) return false;
        if (r.place == kPlacePlain && (r.grid < 1 || r.lines < 0 || r.lines > 5)) return false;
        if (r.place != kPlacePlain && r.lines != 0) return false;
        // Named lines have every name; one line or a line per day count has none.
        for (int k = 0; k < 5; ++k) {
            const bool named = r.lines >= 2 && k < r.lines;
            if ((r.lineNames.names[k] != nullptr) != named) return false;
        }
    }
    return true;
}
// The overlays come first in id order, so that the panes are one run of ids.
constexpr int FirstPaneId() {
    for (int id = 1; id <= kLastBuiltInIndicatorId; ++id)
        if (kBuiltInIndicators[kPositions.at[id]].place != kPlaceOverlay) return id;
    return 0;
}
constexpr bool OverlaysFirst(int firstPane) {
    for (int id = 1; id <= kLastBuiltInIndicatorId; ++id)
        if ((kBuiltInIndicators[kPositions.at[id]].place == kPlaceOverlay) != (id < firstPane)) return false;
    return true;
}
}  // namespace indicator_table_detail

static_assert(indicator_table_detail::EveryIdOnce(), "built-in indicator ids must be 1 to the row count, each once");
static_assert(indicator_table_detail::NamesAndCommandsOnce(),
              "every built-in indicator needs a name and a short name of its own and a menu command of its own");
static_assert(indicator_table_detail::PanesAreWhole(), "a pane row's grid, line count and line names disagree");

// The first id the next/previous indicator keys walk (the overlays' ids lie below it).
constexpr int kFirstPaneIndicatorId = indicator_table_detail::FirstPaneId();
static_assert(kFirstPaneIndicatorId > 1 && indicator_table_detail::OverlaysFirst(kFirstPaneIndicatorId),
              "the overlays must have the lowest ids");

// The row of a built-in id, or null.
constexpr const BuiltInIndicator* FindBuiltInIndicator(int id) {
    return id >= 1 && id <= kLastBuiltInIndicatorId ? &kBuiltInIndicators[indicator_table_detail::kPositions.at[id]]
                                                    : nullptr;
}
// The position of a built-in id in the parameter block (the CTechSet member), or -1.
constexpr int BuiltInIndicatorPosition(int id) {
    return id >= 1 && id <= kLastBuiltInIndicatorId ? indicator_table_detail::kPositions.at[id] : -1;
}
constexpr bool IsOverlayIndicator(int id) { return id >= 1 && id < kFirstPaneIndicatorId; }
