#include "charts/f10pages.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "store/filecheck.h"

namespace {

bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

const std::vector<std::string>& F10PageTitles() {
    static const std::vector<std::string> titles = {
        "最新提示", "公司概况", "财务分析", "股东研究", "股本股改", "风险因素", "公司报道", "行业分析",
        "公司大事", "港澳分析", "经营分析", "主力追踪", "分红扩股", "高层治理", "业内点评", "关联个股",
    };
    return titles;
}

bool ParsePages(const char* text, int length, std::map<std::string, std::string>& pages) {
    pages.clear();
    if (!text || length <= 0) return false;
    const size_t len = size_t(length);
    struct Section {
        size_t lineStart, headingEnd;
        std::string title;
    };
    std::vector<Section> sections;
    const std::vector<std::string>& titles = F10PageTitles();
    size_t previous = std::string::npos;  // the marker before, whose line is the last heading
    for (size_t at = GbkFindIn(text, len, kCompanyTextHeading); at != std::string::npos;
         at = GbkFindIn(text, len, kCompanyTextHeading, at + (IsLead((unsigned char)text[at]) ? 2 : 1))) {
        // Back to the line's start, but no further than the marker before: no break between the
        // two is a second marker on the same heading line (markers along one long line would
        // otherwise each walk the whole line back).
        const size_t stopAt = previous == std::string::npos ? 0 : previous;
        size_t start = at;
        while (start > stopAt && !IsBreak(text[start - 1])) --start;
        const bool sameLine = previous != std::string::npos && start == stopAt;
        previous = at;
        if (sameLine) continue;
        size_t end = at;
        while (end < len && !IsBreak(text[end])) ++end;
        const size_t lineEnd = end;
        if (start != 0)
            while (end < len && IsBreak(text[end])) ++end;
        Section s{start, end, std::string()};
        // The first title found after the heading's first character.
        const size_t firstChar = (IsLead((unsigned char)text[start]) && start + 1 < lineEnd) ? 2 : 1;
        for (const std::string& t : titles) {
            // A line starts after a line break (never a trail byte) or at the text's start.
            if (GbkFindIn(text + start, lineEnd - start, t.c_str(), firstChar) != std::string::npos) {
                s.title = t;
                break;
            }
        }
        if (s.title.empty() && sections.size() < 15) s.title = titles[sections.size()];
        sections.push_back(s);
    }
    for (size_t k = 0; k < sections.size(); ++k) {
        const Section& s = sections[k];
        if (s.title.empty()) continue;
        const size_t stop = k + 1 < sections.size() ? sections[k + 1].lineStart : len;
        const size_t from = std::min(s.headingEnd, stop);
        pages.emplace(s.title, std::string(text + from, stop - from));
    }
    return true;
}
