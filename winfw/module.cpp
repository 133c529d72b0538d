/*
 * Keeps one process-wide module object that holds the program instance and a map from thread id to
 * that thread's message loop, all behind one lock. A thread adds and removes only its own entry,
 * but any thread id can be looked up.
 */
#include "winfw/module.h"

#include "base/thread.h"

CAppModule& GetAppModule() {
    static CAppModule module;
    return module;
}

void CAppModule::Init(HINSTANCE instance) {
    SingleLock lock(&m_lock);
    m_hInst = instance ? instance : ::GetModuleHandleA(nullptr);
}

void CAppModule::Term() {
    SingleLock lock(&m_lock);
    m_loops.clear();
}

HINSTANCE CAppModule::GetModuleInstance() const {
    SingleLock lock(&m_lock);
    // This works before Init as well, answering the executable's own handle, and Term clears only
    // the loops.
    return m_hInst ? m_hInst : ::GetModuleHandleA(nullptr);
}

BOOL CAppModule::AddMessageLoop(CMessageLoop* loop) {
    if (!loop) return FALSE;
    SingleLock lock(&m_lock);
    return m_loops.emplace(::GetCurrentThreadId(), loop).second ? TRUE : FALSE;
}

BOOL CAppModule::RemoveMessageLoop() {
    SingleLock lock(&m_lock);
    return m_loops.erase(::GetCurrentThreadId()) ? TRUE : FALSE;
}

CMessageLoop* CAppModule::GetMessageLoop(DWORD threadId) const {
    SingleLock lock(&m_lock);
    auto it = m_loops.find(threadId);
    return it == m_loops.end() ? nullptr : it->second;
}
