/*
 * Routes message boxes, opening a web page and starting a program through replaceable hooks, so a
 * hook the caller sets answers in place of the system. Each hook lives in a function-local static,
 * and one shared lock guards all of them. Setting a hook returns the previous one. Each call takes
 * a copy of the current hook under the lock and invokes it after the lock is released.
 */
#include "base/seams.h"

#include <cstdio>
#include <utility>

#ifdef _WIN32
#include <shellapi.h>
#endif

#include "base/thread.h"

namespace {

// Function-local statics are built on first use, so the hooks work even when called while other
// statics are being constructed.
CriticalSection& HookLock() {
    static CriticalSection lock;
    return lock;
}
MessageBoxHook& BoxHook() {
    static MessageBoxHook hook;
    return hook;
}
OpenPageHook& PageHook() {
    static OpenPageHook hook;
    return hook;
}
LaunchHook& StartHook() {
    static LaunchHook hook;
    return hook;
}

// Exchanges the hooks under the lock and returns the old one, so the caller can put it back later.
template <class T>
T Swap(T& slot, T hook) {
    SingleLock hold(&HookLock());
    std::swap(slot, hook);
    return hook;
}

template <class T>
T Current(const T& slot) {
    SingleLock hold(&HookLock());
    return slot;
}

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) { return Swap(BoxHook(), std::move(hook)); }
OpenPageHook SetOpenPageHook(OpenPageHook hook) { return Swap(PageHook(), std::move(hook)); }
LaunchHook SetLaunchHook(LaunchHook hook) { return Swap(StartHook(), std::move(hook)); }

int ShowMessageBox(void* owner, const char* text, const char* title, UINT type) {
    // When a hook is set it alone answers, and the system call below does not run. The hook runs
    // with the lock released, so it may set hooks itself.
    if (MessageBoxHook hook = Current(BoxHook())) return hook(owner, text, title, type);
#ifdef _WIN32
    return ::MessageBoxA(static_cast<HWND>(owner), text, title, type);
#else
    // With no message box available, the text goes to stderr and the answer is IDOK.
    std::fprintf(stderr, "[%s] %s\n", title ? title : "", text ? text : "");
    return IDOK;
#endif
}

bool OpenWebPage(const char* url) {
    if (OpenPageHook hook = Current(PageHook())) return hook(url);
#ifdef _WIN32
    // ShellExecute reports success with a value above 32; smaller values are error codes.
    return reinterpret_cast<INT_PTR>(::ShellExecuteA(nullptr, "open", "iexplore.exe", url, nullptr, SW_SHOW)) > 32;
#else
    return false;
#endif
}

bool LaunchProgram(const char* file, const char* parameters) {
    if (LaunchHook hook = Current(StartHook())) return hook(file, parameters);
#ifdef _WIN32
    SHELLEXECUTEINFOA info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    // A program that cannot start is the caller's to report: no box of the shell's first.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWMAXIMIZED;
    if (!::ShellExecuteExA(&info)) return false;
    // The process handle is only closed, never waited on, so success means the program started.
    if (info.hProcess) ::CloseHandle(info.hProcess);
    return true;
#else
    return false;
#endif
}
