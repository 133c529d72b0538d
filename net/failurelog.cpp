#include "net/failurelog.h"

#include <unordered_map>

#include "base/thread.h"

namespace {

struct Said {
    DownloadStage stage;
    std::string kind;
};

// Constant-initialised, like the log's own lock: a download may fail while statics are torn down.
CriticalSection g_lock;

// Never destroyed, for the same reason.
std::unordered_map<std::string, Said>& SaidFailures() {
    static auto* said = new std::unordered_map<std::string, Said>;
    return *said;
}

}  // namespace

bool IsNewDownloadFailure(const std::string& url, DownloadStage stage, const std::string& kind) {
    const size_t kMostUrls = 8192;  // far more failing URLs than a session meets
    SingleLock hold(&g_lock);
    std::unordered_map<std::string, Said>& said = SaidFailures();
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
    SingleLock hold(&g_lock);
    std::unordered_map<std::string, Said>& said = SaidFailures();
    auto it = said.find(url);
    if (it != said.end() && it->second.stage <= stage) said.erase(it);
}
