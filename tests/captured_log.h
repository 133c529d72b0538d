// The lines of base/log.h logged while a CapturedLog lives; the previous output comes back after it.
#pragma once

#include <string>
#include <vector>

#include "base/log.h"

namespace velmora_test {

class CapturedLog {
public:
    CapturedLog() { m_previous = SetLogSink(&CapturedLog::Take, this, &m_previousContext); }
    ~CapturedLog() { SetLogSink(m_previous, m_previousContext); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // The sink is called under the log's lock: the lines need no lock of their own while logging
    // goes on, and are read here only once every writer has finished.
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    static void Take(const char* line, void* self) { static_cast<CapturedLog*>(self)->m_lines.push_back(line); }

    LogSink m_previous = nullptr;
    void* m_previousContext = nullptr;
    std::vector<std::string> m_lines;
};

}  // namespace velmora_test
