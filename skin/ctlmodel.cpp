/*
 * Implements the window-free logic of the skinned controls: a replaceable millisecond clock, link
 * and GBK text helpers, fade-button cross-fades, ticker strip layout and scrolling, tab bar layout
 * and state fades, frame hit testing and border tiling, menu measures and colour rules, and pixel
 * helpers. The only shared state is the clock source, which a lock guards. CTickerModel::SetWidths
 * must run before Visible and HitTest, and CTabBarModel::Layout before HitTest. ChangeItemStates
 * starts tab fades, Tick ends them, and FadeProgress reads them.
 */
#include "skin/ctlmodel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "base/thread.h"

// ---- Clock -----------------------------------------------------------------------------------

namespace {

// Function-local statics are built on first use, so the lock and the slot exist no matter how
// static initialisation is ordered.
CriticalSection& TickLock() {
    static CriticalSection lock;
    return lock;
}
SkinTickSource& TickSlot() {
    static SkinTickSource source;
    return source;
}

// Only the characters of s are folded to lower case, so prefix must already be lower case. Returns
// false when s ends before the prefix does.
bool StartsWithNoCase(const std::string& s, size_t at, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < at + n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[at + i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

size_t FindNoCase(const std::string& s, const char* what, size_t from) {
    for (size_t i = from; i < s.size(); ++i)
        if (StartsWithNoCase(s, i, what)) return i;
    return std::string::npos;
}

// Whether tick a lies after tick b, across the 49-day wrap of the counter.
bool After(uint32_t a, uint32_t b) { return (int32_t)(a - b) > 0; }

}  // namespace

// The source is copied under the lock and called after it is released, so a slow source never
// blocks SetSkinTickSource. The fallback steady_clock count is cut to 32 bits and wraps the same
// way After expects.
uint32_t SkinTick() {
    SkinTickSource source;
    {
        SingleLock hold(&TickLock());
        source = TickSlot();
    }
    if (source) return source();
    using namespace std::chrono;
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The swap puts the new source in the slot and leaves the old one in the parameter, which is then
// returned.
SkinTickSource SetSkinTickSource(SkinTickSource source) {
    SingleLock hold(&TickLock());
    std::swap(TickSlot(), source);
    return source;
}

// ---- Links -------------------------------------------------------------------------------------

bool SplitLinkTags(const std::string& label, std::string* before, std::string* link, std::string* after) {
    // "<a>" is 3 characters and "</a>" is 4. For "x<A>y</a>z", open is 1 and close is 5, giving
    // before "x", link "y" and after "z".
    size_t open = FindNoCase(label, "<a>", 0);
    if (open == std::string::npos) return false;
    size_t close = FindNoCase(label, "</a>", open + 3);
    if (close == std::string::npos) return false;
    if (before) *before = label.substr(0, open);
    if (link) *link = label.substr(open + 3, close - open - 3);
    if (after) *after = label.substr(close + 4);
    return true;
}

// A lead byte 0x81–0xFE takes two bytes, except as the last byte, where it counts alone.
int GbkCharCount(const std::string& text) {
    int n = 0;
    for (size_t i = 0; i < text.size(); ++n) {
        unsigned char c = (unsigned char)text[i];
        i += (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) ? 2 : 1;
    }
    return n;
}

// ---- Fade buttons ------------------------------------------------------------------------------

int DecideFadeState(bool hover, bool pressed, bool disabled, unsigned buttonState) {
    // Later assignments win, so disabled beats pressed and pressed beats hover. The pushed and
    // checked bits force pressed even on a disabled button.
    int state = kFadeNormal;
    if (hover) state = kFadeHover;
    if (pressed) state = kFadePressed;
    if (disabled) state = kFadeDisabled;
    if (buttonState & 0x4) state = kFadePressed;  // BST_PUSHED
    if (buttonState & 0x1) state = kFadePressed;  // BST_CHECKED
    return state;
}

// A fade restarts at twice the distance the old fade had left. From rest (255) it starts at 0.
// Mid-fade at alpha 200 it restarts at 110, so reversing a partial fade does not begin from
// nothing.
bool CFadeState::Change(int state, bool visible, uint32_t now) {
    if (state == current) return alpha < 255;
    if (state != kFadePressed && current != kFadePressed && visible) {
        previous = current;
        current = state;
        unsigned a = 2 * (255 - std::min(alpha, 255u));
        alpha = std::min(a, 255u);
        lastTick = now;
        return alpha < 255;
    }
    previous = current = state;
    alpha = 255;
    return false;
}

// Gains 10 alpha units per `step` milliseconds: with step 13 and 26 ms elapsed, alpha rises by 20.
// Unsigned subtraction survives counter wrap, 64-bit arithmetic avoids overflow, and a step of 0
// or less counts as 1.
bool CFadeState::Advance(uint32_t now) {
    if (alpha >= 255) {
        alpha = 255;
        lastTick = now;
        return false;
    }
    uint64_t gained = (uint64_t)(uint32_t)(now - lastTick) * 10 / (uint64_t)(step > 0 ? step : 1);
    lastTick = now;
    uint64_t a = alpha + gained;
    alpha = a >= 255 ? 255 : (unsigned)a;
    return alpha < 255;
}

// The old frame fades out as 255 - alpha. The new frame's alpha is doubled while below 128, so it
// is mostly opaque by mid-fade: alpha 50 draws it at 102.
int CFadeState::Layers(Layer out[2]) const {
    if (alpha >= 255) {
        out[0] = {current, 255};
        return 1;
    }
    out[0] = {previous, 255 - alpha};
    out[1] = {current, alpha < 128 ? (alpha + 1) * 2 : 255};
    return 2;
}

// For example, a 64-pixel icon, a 40-pixel caption and a drop arrow give 20 + 16 + 44 + 10 = 90.
int DarkButtonFrameWidth(int iconWidth, bool hasIcon, int captionWidth, bool hasCaption, bool dropArrow) {
    int w = 20;
    if (hasIcon) w += iconWidth / 4;
    if (hasCaption) w += captionWidth + (hasIcon ? 4 : 0);
    if (dropArrow) w += 10;
    return w;
}

// The comparison is strict: with width 100, an edge at 95 hides the button.
std::vector<bool> CommandBarVisibility(const std::vector<int>& rightEdges, int clientWidth) {
    std::vector<bool> shown;
    shown.reserve(rightEdges.size());
    for (int r : rightEdges) shown.push_back(r < clientWidth - 5);
    return shown;
}

// ---- News ticker -------------------------------------------------------------------------------

std::vector<NewsItem> ParseNewsText(const std::string& text) {
    // Fields after a second tab are ignored. Lines with an empty headline are skipped and do not
    // count toward kMaxNewsItems.
    std::vector<NewsItem> items;
    size_t pos = 0;
    while (pos < text.size() && items.size() < kMaxNewsItems) {
        size_t eol = text.find('\n', pos);
        std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? text.size() : eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t tab = line.find('\t');
        NewsItem item;
        item.text = line.substr(0, tab);
        if (tab != std::string::npos) {
            size_t tab2 = line.find('\t', tab + 1);
            item.url = line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1);
        }
        if (!item.text.empty()) items.push_back(std::move(item));
    }
    return items;
}

// Negative widths count as 0. The first headline that would pass kMaxTickerStrip ends the layout,
// so no later one is placed. Each extent ends where the next starts.
size_t CTickerModel::SetWidths(const std::vector<int>& widths) {
    m_extents.clear();
    m_stripWidth = 0;
    for (int w : widths) {
        if (w < 0) w = 0;
        if (m_stripWidth + w > kMaxTickerStrip) break;
        m_extents.push_back({m_stripWidth, m_stripWidth + w});
        m_stripWidth += w;
    }
    return m_extents.size();
}

// offset is how far the strip has moved in from the right edge. With cw 100 and offset 30, the
// strip head shows at destX 70, 30 wide. At offset 150, srcX is 50 and width is min(100, strip
// width - 50). height is clamped to 0..min(ch, stripHeight).
CTickerModel::Copy CTickerModel::Visible(int cw, int ch, int stripHeight) const {
    Copy c = {0, 0, 0, std::max(0, std::min(ch, stripHeight))};
    if (cw <= 0 || m_stripWidth <= 0) return c;
    if (offset < cw) {
        c.destX = cw - offset;
        c.srcX = 0;
        c.width = std::min(offset, m_stripWidth);
    } else {
        c.destX = 0;
        c.srcX = offset - cw;
        c.width = std::max(0, std::min(cw, m_stripWidth - c.srcX));
    }
    if (c.width <= 0) c.width = 0;
    return c;
}

// The reset comes once the strip's tail has passed the left edge: for a 500-pixel strip in a
// 100-pixel window, offset 600 returns to 0.
void CTickerModel::Advance(int cw) {
    if (!scrolling) return;
    ++offset;
    if (offset - m_stripWidth >= cw) offset = 0;
}

// p = x + offset - cw inverts Visible's mapping from strip columns to window columns.
int CTickerModel::HitTest(int x, int cw) const {
    int p = x + offset - cw;
    for (size_t i = 0; i < m_extents.size(); ++i)
        if (m_extents[i].xStart <= p && p <= m_extents[i].xEnd) return (int)i;
    return -1;
}

int HitSpan(const std::vector<std::pair<int, int>>& spans, int x) {
    for (size_t i = 0; i < spans.size(); ++i)
        if (spans[i].first <= x && x <= spans[i].second) return (int)i;
    return -1;
}

// ---- Tab bar ------------------------------------------------------------------------------------

void CTabBarModel::AddItem(int id, const std::string& text) {
    // The new item's rect stays empty until Layout runs.
    Item item;
    item.id = id;
    item.text = text;
    items.push_back(item);
}

// Horizontal tabs start at x 16, are text width + 28 wide and line height + 12 high, with 4 pixels
// between them. Vertical tabs stack from y 16 with a 2-pixel gap, each one line wide and one line
// per GBK character + 16 high; textWidth is not called then.
void CTabBarModel::Layout(int lineHeight, const std::function<int(const std::string&)>& textWidth) {
    int x = 16, y = 4;
    if (vertical) x = 0, y = 16;
    for (Item& it : items) {
        if (vertical) {
            it.rect = SkinRect(x, y, x + lineHeight, y + GbkCharCount(it.text) * lineHeight + 16);
            y = it.rect.bottom + 2;
        } else {
            it.rect = SkinRect(x, y, x + textWidth(it.text) + 28, y + lineHeight + 12);
            x = it.rect.right + 4;
        }
    }
}

int CTabBarModel::HitTest(int x, int y) const {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].rect.Contains(x, y)) return (int)i;
    return -1;
}

int CTabBarModel::FindId(int id) const {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id) return (int)i;
    return -1;
}

// A target that already has any of setFlags is left alone. Another item changes only if it has
// some clearFlags bit. It fades only when its dominant state (selected, else kTabFour, else hover)
// is cleared; losing a lesser flag changes it without a fade.
bool CTabBarModel::ChangeItemStates(int target, unsigned setFlags, unsigned clearFlags, uint32_t fadeMs,
                                    uint32_t now, std::vector<int>* changed) {
    bool fading = false;
    for (size_t i = 0; i < items.size(); ++i) {
        Item& it = items[i];
        if ((int)i == target) {
            if (!(it.flags & setFlags)) {
                it.previousFlags = it.flags;
                it.flags |= setFlags;
                it.fadeStart = it.fadeEnd = 0;  // a fade-out still running would draw the new state half faded in
                if (changed) changed->push_back((int)i);
            }
            continue;
        }
        if (!(it.flags & clearFlags)) continue;
        unsigned dominant = (it.flags & kTabSelected) ? kTabSelected : (it.flags & kTabFour) ? kTabFour
                                                                                              : (it.flags & kTabHover);
        if (dominant & clearFlags) {
            if (fadeMs > 0) {
                it.fadeStart = now;
                it.fadeEnd = now + fadeMs;
                fading = true;
            } else {
                it.fadeStart = it.fadeEnd = 0;
            }
        }
        it.previousFlags = it.flags;
        it.flags &= ~clearFlags;
        if (changed) changed->push_back((int)i);
    }
    return fading;
}

// Every fading item is reported, including one that finishes on this tick, so its last frame is
// repainted. A fade ends once now is strictly after fadeEnd, with wrap handled by After.
bool CTabBarModel::Tick(uint32_t now, std::vector<int>* changed) {
    bool any = false;
    for (size_t i = 0; i < items.size(); ++i) {
        Item& it = items[i];
        if (!it.Fading()) continue;
        if (changed) changed->push_back((int)i);
        if (After(now, it.fadeEnd)) it.fadeStart = it.fadeEnd = 0;
        else any = true;
    }
    return any;
}

int CTabBarModel::FrameOf(unsigned flags) {
    if (flags & kTabSelected) return 1;
    if (flags & kTabFour) return 2;
    if (flags & kTabHover) return 3;
    return 0;
}

// A time before fadeStart counts as 0 and one past the end as the full span. A span of 200 ms with
// 100 ms elapsed gives 127.
unsigned CTabBarModel::FadeProgress(const Item& item, uint32_t now) {
    if (!item.Fading()) return 255;
    uint32_t span = item.fadeEnd - item.fadeStart;
    uint32_t elapsed = now - item.fadeStart;
    if ((int32_t)elapsed < 0) elapsed = 0;
    if (elapsed > span) elapsed = span;
    return (unsigned)((uint64_t)elapsed * 255 / span);
}

// ---- Skinned frame -------------------------------------------------------------------------------

int NcHitTest(const NcGeometry& g, int x, int y) {
    // The checks run in priority order: caption buttons, menu buttons, icon, sizing borders (only
    // when sizable and not maximized), caption band from y 5, then client. Corners precede edges
    // in the table, so a corner point returns a corner code.
    const int W = g.width, H = g.height, L = g.left, R = g.right, B = g.bottom, C = g.caption;
    if (g.close.Contains(x, y)) return kHitClose;
    if (g.minimizeBox && g.minimize.Contains(x, y)) return kHitMinimize;
    if (g.maximizeBox && g.maximize.Contains(x, y)) return kHitMaximize;
    for (size_t i = 0; i < g.menuButtons.size(); ++i)
        if (g.menuButtons[i].Contains(x, y)) return kHitMenuButton + (int)i;
    if (SkinRect(L, 5, L + g.iconWidth, 5 + g.iconHeight).Contains(x, y)) return kHitSysMenu;
    if (g.sizing && !g.maximized) {
        const struct {
            SkinRect r;
            int code;
        } areas[] = {
            {SkinRect(0, 0, L, C), kHitTopLeft},          {SkinRect(W - R, 0, W, C), kHitTopRight},
            {SkinRect(0, H - B, L, H), kHitBottomLeft},   {SkinRect(W - R, H - B, W, H), kHitBottomRight},
            {SkinRect(0, C, L, H - B), kHitLeft},         {SkinRect(W - R, C, W, H - B), kHitRight},
            {SkinRect(L, H - B, W - R, H), kHitBottom},   {SkinRect(L, 0, W - R, B), kHitTop},
        };
        for (const auto& a : areas)
            if (a.r.Contains(x, y)) return a.code;
    }
    if (SkinRect(L, 5, W - R, C).Contains(x, y)) return kHitCaption;
    return kHitClient;
}

// For start 0, length 100, image 30, head 10 and tailStart 20: a head tile {0,0,10}, eight middle
// tiles of 10 at 10..80, and a tail {90,20,10}. The indexes are first clamped into the image. When
// length is shorter than head plus tail, cut drops the tail pixels that would land before start.
std::vector<BorderTile> TileBorder(int start, int length, int imageLength, int headEnd, int tailStart) {
    std::vector<BorderTile> tiles;
    if (length <= 0 || imageLength <= 0) return tiles;
    headEnd = std::max(0, std::min(headEnd, imageLength));
    tailStart = std::max(headEnd, std::min(tailStart, imageLength));
    const int tail = imageLength - tailStart, middle = tailStart - headEnd, end = start + length;
    if (headEnd > 0) tiles.push_back({start, 0, std::min(headEnd, length)});
    if (middle > 0)
        for (int pos = start + headEnd; pos < end - tail; pos += middle)
            tiles.push_back({pos, headEnd, std::min(middle, end - tail - pos)});
    if (tail > 0) {
        int dest = end - tail, cut = std::max(0, start - dest);
        if (tail - cut > 0) tiles.push_back({dest + cut, tailStart + cut, tail - cut});
    }
    return tiles;
}

// ---- Owner-drawn menus --------------------------------------------------------------------------

void SplitMenuText(const std::string& text, std::string* label, std::string* accelerator) {
    // Without a tab, the whole text is the label and the accelerator is empty.
    size_t tab = text.find('\t');
    if (label) *label = text.substr(0, tab);
    if (accelerator) *accelerator = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

int MenuItemWidth(int textWidth, int extraWidth, int buttonWidth, int checkWidth) {
    return textWidth + extraWidth + 2 * buttonWidth - checkWidth + 6;
}

// A negative font height is taken by its magnitude: -12 gives 22.
int MenuItemHeight(int fontHeight) { return (fontHeight < 0 ? -fontHeight : fontHeight) + 10; }

bool MenuColorFromHighlight(MenuColor role) {
    return role == MenuColor::SelectionFill || role == MenuColor::CheckSelected || role == MenuColor::CheckOther;
}

// lighten(k) moves l k percent of the way toward 255: l 100 with k 20 becomes 131. Roles with both
// rules apply saturate first. Integer division truncates.
HslBytes ApplyMenuColorRule(MenuColor role, HslBytes c) {
    auto lighten = [&](int k) { c.l = c.l + (255 * k - c.l * k) / 100; };
    auto darken = [&](int k) { c.l = c.l * k / 100; };
    auto saturate = [&](int k) { c.s = c.s * k / 100; };
    switch (role) {
    case MenuColor::IconBand: lighten(20); break;
    case MenuColor::TextArea: lighten(75); break;
    case MenuColor::SelectionFill: saturate(43); lighten(70); break;
    case MenuColor::DisabledText: darken(82); break;
    case MenuColor::CheckDisabled: lighten(73); break;
    case MenuColor::CheckSelected: saturate(50); lighten(50); break;
    case MenuColor::CheckOther: saturate(43); lighten(70); break;
    }
    return c;
}

// ---- Pixels ----------------------------------------------------------------------------------------

void MarkDrawnPixelsOpaque(const uint32_t* before, uint32_t* after, size_t count) {
    // Pixels are compared as whole 32-bit values, alpha included; unchanged pixels keep their
    // alpha.
    for (size_t i = 0; i < count; ++i)
        if (before[i] != after[i]) after[i] |= 0xFF000000u;
}

// Band 0 yields start. Division truncates toward zero: from 0 to 100, band 128 gives 50.
int GradientChannel(int start, int end, int band) { return start + band * (end - start) / 255; }
