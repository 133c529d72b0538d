// Update: waits until the client has ended, puts the downloaded executable in place and starts
// the client again. It shares nothing with the client but the mutex name, the ".new" file and
// the command line.
#include <windows.h>

#include <string>
#include <vector>

#include "updater/cmdline.h"

namespace {

const char kMutexName[] = "KAMO_STOCK_PRODUCTS";

std::wstring Widen(const std::string& s) {
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), nullptr, 0);
    std::wstring w(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), (int)s.size(), &w[0], n);
    return w;
}

// The copy's bytes on the disk before its rename: a rename that reaches the disk ahead of the
// data would leave a client of zeros after a power cut.
bool FlushToDisk(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = FlushFileBuffers(h) != FALSE;
    return CloseHandle(h) != FALSE && ok;
}

bool FileExists(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void StartClient(const std::string& exe) {
    // The path goes in as the program name too: unquoted with spaces, the command line alone
    // could start "C:\Program.exe".
    std::wstring app = Widen(exe);
    std::wstring line = L"\"" + app + L"\"";
    std::vector<wchar_t> cmd(line.begin(), line.end());
    cmd.push_back(L'\0');
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    if (CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                       &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    CommandLineArgs args(commandLine);
    std::string exe = args.GetCount() == 0 ? std::string() : ExecutablePathFromCommandLine(commandLine);
    std::wstring target = Widen(LongPathForm(exe));
    std::wstring update = Widen(LongPathForm(UpdateFilePath(exe)));
    // Started by hand: said at once, rather than nothing at all or an unseen wait for the client.
    if (exe.empty()) {
        MessageBoxA(nullptr, "升级程序由客户端在升级时启动，请直接运行客户端。", "提示", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (!FileExists(target) && !FileExists(update)) {
        MessageBoxA(nullptr, ("找不到要升级的客户端：\n" + exe).c_str(), "提示", MB_OK | MB_ICONWARNING);
        return 0;
    }

    HANDLE mutex = CreateMutexA(nullptr, TRUE, kMutexName);
    if (!mutex) return 0;
    // The client holds the mutex until its process ends (an abandoned wait counts as ours too).
    if (GetLastError() == ERROR_ALREADY_EXISTS) WaitForSingleObject(mutex, INFINITE);

    // The copy goes beside the client first and takes its place in one rename, so that a copy cut
    // short (a full disk, the power gone, Update ended) leaves the old client whole; one left by an
    // earlier run goes now.
    std::wstring staged = target + L".tmp";
    bool failed = false;
    DeleteFileW(staged.c_str());
    if (FileExists(update)) {
        Sleep(300);
        // The old image can stay locked for a moment after the client's process has gone.
        bool copied = false, made = false;
        for (int attempt = 0; attempt < 20 && !copied; ++attempt) {
            if (!made) made = CopyFileW(update.c_str(), staged.c_str(), FALSE) != FALSE && FlushToDisk(staged);
            copied = made && MoveFileExW(staged.c_str(), target.c_str(),
                                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
            if (!copied) Sleep(250);
        }
        // Update stands apart from the client's log: the debugger's output directly.
        if (!copied) {
            DeleteFileW(staged.c_str());
            OutputDebugStringA("Update: the new client could not replace the old one; the old one starts\n");
        }
        failed = !copied;
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        // A ".new" left behind would be taken again at the next update: retried like the copy.
        for (int attempt = 0; attempt < 20 && !DeleteFileW(update.c_str()) && FileExists(update); ++attempt) Sleep(250);
    }

    // The client quits at once when the mutex exists: give it up before the start.
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    if (FileExists(target)) StartClient(exe.size() < 240 ? exe : LongPathForm(exe));
    // Else the old client comes back without a word, and its login offers the same update again.
    // Said once the client is on its way: a box nobody answers must not keep the client away.
    if (failed)
        MessageBoxA(nullptr, "新版本未能安装（文件正被其他程序使用或磁盘已满），将启动原版本，下次登录时会再次升级。",
                    "提示", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    return 0;
}
