// Keeps one hidden top-level window on Wine's desktop for as long as the suite runs. Without a
// window the desktop process ends between test programs, and the next program that opens a
// window starts it again: started by a test, it holds that test's output pipe until every window
// is gone, and CTest waits for the pipe (a 30-second test reported at 140 seconds, holding one of
// the suite's slots all the while). The suite's script starts this first and ends it last.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = "VelmoraDesktopHolder";
    if (!::RegisterClassA(&wc)) return 1;
    if (!::CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance,
                           nullptr))
        return 1;
    MSG m;
    while (::GetMessageA(&m, nullptr, 0, 0) > 0) ::DispatchMessageA(&m);
    return 0;
}
