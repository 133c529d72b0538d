// The list of every stock with its code index and cursor, and the named code lists of sectors
// and user groups.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "base/containers.h"
#include "base/thread.h"
#include "store/sparray.h"
#include "store/stockinfo.h"

class CStDatabase;

class CStockContainer : public CSPArray<CStockInfo> {
public:
    CStockContainer();
    ~CStockContainer() override;

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    CriticalSection& GetLock() { return m_lock; }

    int Add(const CStockInfo& info);
    // Appends a blank stock for fill(CStockInfo&) to complete in place; it enters the code map
    // when fill returns true and is taken off again when it returns false. Returns its index or
    // -1. Loading a whole code list this way makes no copy of each stock.
    template <class Fill>
    int AddFilled(Fill&& fill) {
        SingleLock lock(&m_lock);
        const int index = GetSize();
        CSPArray<CStockInfo>::SetSize(index + 1, -1);
        CStockInfo& s = ElementAt(index);
        if (!fill(s)) {
            CSPArray<CStockInfo>::SetSize(index, -1);
            return -1;
        }
        m_map.SetAt(s.GetStockCode(), reinterpret_cast<void*>(intptr_t(index)));
        return index;
    }
    // Room for count more stocks in the list and in the code map, so that adding them moves no
    // stock and keeps the map's chains short.
    void Reserve(int count);
    int GetStockInfo(const char* code, CStockInfo* out, int* outIndex);
    // The market and kind of a known code, without copying the stock.
    bool LookupMarketAndKind(const char* code, DWORD* market, int* kind);
    bool GetStockName(const char* code, std::string* name);
    int SetCurrentStockIndex(int index);
    int SetCurrentStock(const char* code);
    int GetCurrentStock(CStockInfo* out);
    int GetCurrentIndex();
    int GetPrevStock(CStockInfo* out);
    int GetNextStock(CStockInfo* out);
    // Copies of the n stocks before or after the current one, wrapping around; 0 when none.
    int GetPrevStocks(std::vector<CStockInfo>& out, int n);
    int GetNextStocks(std::vector<CStockInfo>& out, int n);
    int Clear();
    int RebuildCodeMap();
    int LoadFromDatabase(CStDatabase* database, int from, int to);
    // The same from the code list's bytes as the store holds them (a list just downloaded and
    // stored): the file is not read again.
    int LoadCodeList(const char* data, size_t size);
    int RefreshToDate();
    int ComputeAggregates();
    int GetLatestIndexDate(DWORD* out);
    int SetCachedIndexValue(double value, int columnId, const char* code, DWORD extra);
    int GetCachedIndexValue(double* outValue, int columnId, const char* code, DWORD* outExtra);
    void ClearIndexValueCache();

    // What the code table weighs: every stock's entry with its quote and loaded records (see
    // CStockInfo::GetHeldBytes). Walks the whole list under its lock: for measuring only.
    size_t GetHeldBytes();

    void SetDisplayOrder(const std::vector<int>& order);
    int GetModeWord() const { return m_nMode; }
    int GetAsOfDate() const { return m_nAsOfDate; }
    void SetAsOfDate(int date) { m_nAsOfDate = date; }
    CStockInfo& GetAverage() { return m_avr; }
    CStockInfo& GetWeightedAverage() { return m_wavr; }

private:
    // A loaded list's mode, date and figures (the caller holds the lock).
    int FinishLoad();
    // n stocks from the cursor, wrapping around, without moving it.
    int CollectStocks(std::vector<CStockInfo>& out, int n, bool forward);
    struct CacheEntry {
        int columnId;
        double value;
        DWORD extra;
    };
    int StepCursor(bool next);
    // Moves the cursor (-1 for none) and, onto a stock, makes its code the current code.
    void PointAt(int index);
    void ResetAggregates();

    int m_nMode;
    int m_nAsOfDate;
    int m_nCurrent;
    std::string m_strCurrentCode;
    CStockInfo m_avr;
    CStockInfo m_wavr;
    CSPMapStringToPtr m_map;
    std::vector<std::vector<CacheEntry>> m_cache;
    CSPDWordArray m_order;
    // Its locked operations call one another (a load clears, fills and sums under it), and the
    // store's code-list reader holds it while it adds.
    RecursiveCriticalSection m_lock;
};

// A named list of codes. Its codes change only through the operations below, which keep a
// hashed set of the case-folded codes in step with the list, so that a duplicate is found
// without comparing against every code.
class CDomain : protected CSPStringArray {
public:
    using CSPStringArray::GetAt;
    using CSPStringArray::GetCount;
    using CSPStringArray::GetSize;
    using CSPStringArray::GetUpperBound;
    using CSPStringArray::IsEmpty;
    using CSPStringArray::ToVector;
    const std::string& operator[](int i) const { return GetAt(i); }

    std::string m_strName;
    // 0 for an empty code or one already present (case-insensitive).
    int AddStock(const char* code);
    // Whether the code is present (case-insensitive).
    bool HasStock(const char* code) const;
    // 0 when the code is not present; else removes it and returns 1.
    int RemoveStock(const char* code);
    // False when index is outside the list.
    bool RemoveAt(int index);
    void RemoveAll();

private:
    std::unordered_set<std::string> m_keys;
};

class CDomainContainer : public CSPArray<CDomain> {
public:
    // -1 without a name or when that name exists (case-insensitive); else the new index.
    int AddDomain(const CDomain& domain);
    // Reads a domain text file: a name line, code lines, a blank line per list.
    int LoadText(const char* path);
};
