/*
 * Implements the locks and the worker-thread base. The plain CriticalSection is a bare std::mutex,
 * and the re-entrant kind adds an owner key and a depth that only the holding thread changes.
 * Start holds m_startGate while it creates the thread and stores its handle and id, and Body
 * passes through the same gate first, so the new thread never sees those fields unset. Body then
 * runs OnStart, Run and OnExit, logging any C++ exception from each, and deletes the object last
 * when autoDelete was given.
 */
#include "base/thread.h"

#include <chrono>

#include "base/log.h"

#ifdef _WIN32
#include <process.h>
#endif

namespace {

// Never 0, which stands for no holder.
uintptr_t CurrentThreadKey() {
#ifdef _WIN32
    return static_cast<uintptr_t>(GetCurrentThreadId());
#else
    return static_cast<uintptr_t>(pthread_self());
#endif
}

}  // namespace

CriticalSection::~CriticalSection() = default;

void CriticalSection::Lock() {
    if (!m_bReentrant) {
        m_cs.lock();
        return;
    }
    // Only this thread ever stores its own key, so reading it back means this thread holds the lock.
    const uintptr_t self = CurrentThreadKey();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        // Only the holder reaches this line, so the depth needs no other guard; it counts the
        // Unlock calls that must come before the mutex is freed.
        ++m_nDepth;
        return;
    }
    m_cs.lock();
    m_owner.store(self, std::memory_order_relaxed);
    m_nDepth = 1;
}

bool CriticalSection::TryLock() {
    if (!m_bReentrant) return m_cs.try_lock();
    const uintptr_t self = CurrentThreadKey();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_nDepth;
        return true;
    }
    if (!m_cs.try_lock()) return false;
    m_owner.store(self, std::memory_order_relaxed);
    m_nDepth = 1;
    return true;
}

void CriticalSection::Unlock() {
    if (m_bReentrant) {
        // Only the outermost Unlock goes on. The owner is cleared while the mutex is still held,
        // so the thread that takes the lock next cannot have its key overwritten by this zero.
        if (--m_nDepth > 0) return;
        m_owner.store(0, std::memory_order_relaxed);
    }
    m_cs.unlock();
}

// A null section takes no lock, and Unlock and the destructor then do nothing.
SingleLock::SingleLock(CriticalSection* cs) : m_pSection(cs), m_bLocked(false) {
    if (m_pSection) {
        m_pSection->Lock();
        m_bLocked = true;
    }
}

SingleLock::~SingleLock() { Unlock(); }

// m_bLocked makes a second Unlock, such as the destructor after an explicit one, do nothing
// instead of releasing twice.
void SingleLock::Unlock() {
    if (m_bLocked) {
        m_pSection->Unlock();
        m_bLocked = false;
    }
}

CThread::CThread()
    : m_bAutoDelete(false), m_bStop(false), m_hThread(nullptr), m_dwThreadId(0), m_pRunTarget(nullptr),
      m_startTime(0) {
#ifndef _WIN32
    m_thread = pthread_t();
#endif
}

CThread::~CThread() {
    if (m_hThread && !IsCurrentThread()) {
        // Last resort: never leave a thread running on a destroyed object.
        RequestStop();
        Join();
    } else if (m_hThread) {
        // An auto-delete thread destroying itself: nobody will join it.
#ifdef _WIN32
        CloseHandle(m_hThread);
#else
        pthread_detach(m_thread);
#endif
        m_hThread = nullptr;
    }
}

void CThread::Run() {
    if (m_pRunTarget) m_pRunTarget->Run();
}

HANDLE CThread::Start(bool autoDelete) {
    if (m_hThread) throw kThreadAlreadyStarted;
    SingleLock gate(&m_startGate);
#ifdef _WIN32
    // Milliseconds of the tick count times 10000: 1500 ms gives 15000000.
    m_startTime = static_cast<int64_t>(GetTickCount()) * 10000;
#else
    m_startTime = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count() * 10000;
#endif
    m_bAutoDelete = autoDelete;
    // Cleared so that a thread started again after Stop does not see the old request.
    m_bStop = false;
#ifdef _WIN32
    unsigned id = 0;
    uintptr_t h = _beginthreadex(nullptr, m_nStackSize, &CThread::ThreadBody, this,
                                 m_nStackSize ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, &id);
    // On failure no handle is stored, so IsStarted stays false; the gate is released by its
    // destructor.
    if (!h) return nullptr;
    m_hThread = reinterpret_cast<HANDLE>(h);
    m_dwThreadId = id;
#else
    if (pthread_create(&m_thread, nullptr, &CThread::ThreadBody, this) != 0) return nullptr;
    static std::atomic<uint32_t> s_nextId{1};
    // Counts from 1, so the handle made from it below is not null; Join and IsCurrentThread use
    // m_thread, not this handle.
    m_dwThreadId = s_nextId++;
    m_hThread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(m_dwThreadId));
#endif
    return m_hThread;
}

void CThread::Stop() {
    RequestStop();
    // On its own thread Stop only requests, since a thread cannot join itself.
    if (m_hThread && !IsCurrentThread()) Join();
}

bool CThread::IsCurrentThread() const {
#ifdef _WIN32
    return m_hThread && GetCurrentThreadId() == m_dwThreadId;
#else
    return m_hThread && pthread_equal(pthread_self(), m_thread);
#endif
}

void CThread::Join() {
    if (!m_hThread) return;
#ifdef _WIN32
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
#else
    pthread_join(m_thread, nullptr);
#endif
    // Cleared so that a second Join, or the destructor, finds nothing to wait for.
    m_hThread = nullptr;
}

void CThread::Body() {
    { SingleLock gate(&m_startGate); }
    // Taken before the callbacks run; after delete this, no member is touched again.
    const bool autoDelete = m_bAutoDelete;
    // C++ exceptions are contained (and logged); a hardware fault is not swallowed.
    try { OnStart(); } catch (...) { LogCaughtException("CThread::OnStart"); }
    try { Run(); } catch (...) { LogCaughtException("CThread::Run"); }
    try { OnExit(); } catch (...) { LogCaughtException("CThread::OnExit"); }
    if (autoDelete) delete this;
}

#ifdef _WIN32
unsigned __stdcall CThread::ThreadBody(void* self) {
    static_cast<CThread*>(self)->Body();
    _endthreadex(kExitCode);
    return kExitCode;
}
#else
void* CThread::ThreadBody(void* self) {
    static_cast<CThread*>(self)->Body();
    return reinterpret_cast<void*>(static_cast<uintptr_t>(kExitCode));
}
#endif
