#include "net/failurelog.h"

#include <unordered_map>

#include "base/thread.h"

namespace {

struct Said {
    DownloadStage stage;
    std::string kind;
};

// The failures said, by URL, with their lock. Never destroyed: a worker may still fail while the
// statics of the process are torn down.
struct Memory {
    CriticalSection lock;
    std::unordered_map<std::string, Said> said;
};
Memory& TheMemory() {
    static Memory* memory = new Memory;
    return *memory;
}

}  // namespace

bool IsNewDownloadFailure(const std::string& url, DownloadStage stage, const std::string& kind) {
    const size_t kMostUrls = 8192;  // far more failing URLs than a session meets
    Memory& memory = TheMemory();
    SingleLock hold(&memory.lock);
    std::unordered_map<std::string, Said>& said = memory.said;
    auto it = said.find(url);
    if (it != said.end()) {
        if (it->second.stage == stage && it->second.kind == kind) return false;
        it->second = Said{stage, kind};
        return true;
    }
    if (said.size() >= kMostUrls) said.clear();
    said.emplace(url, Said{stage, kind});
    return true;
}

void ForgetDownloadFailure(const std::string& url, DownloadStage stage) {
    Memory& memory = TheMemory();
    SingleLock hold(&memory.lock);
    std::unordered_map<std::string, Said>& said = memory.said;
    auto it = said.find(url);
    if (it != said.end() && it->second.stage <= stage) said.erase(it);
}
