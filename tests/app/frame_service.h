// The service side of the tests that open a main frame: the fixture started at a time of day, a
// program folder of the test's own, the login and the start-up loading; and their end.
#pragma once

#include <windows.h>

#include <string>

#include "app/startup.h"
#include "app/urltable.h"
#include "base/seams.h"
#include "net/services.h"
#include "store/codestate.h"
#include "store/storeenv.h"
#include "tests/app/quiet_login_view.h"
#include "tests/net/test_servers.h"

namespace velmora_test {

// Starts the fixture at now ("2026-12-10 10:30") and logs in with a program folder named after
// tag; false, with why, when a step fails. The fixture is *fixture (null until it started).
inline bool BeginFrameService(const char* now, const char* tag, FixtureProcess** fixture, std::string* folder,
                              std::string* why) {
    GetAppModule().Init(::GetModuleHandleA(nullptr));
    *fixture = new FixtureProcess;
    if (!(*fixture)->Start({"--now", now}, why)) return false;
    char tmp[MAX_PATH];
    ::GetTempPathA(sizeof(tmp), tmp);
    *folder = std::string(tmp) + "velmora-" + tag + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
              std::to_string(::GetTickCount()) + "\\";
    ::CreateDirectoryA(folder->c_str(), nullptr);
    ::CreateDirectoryA((*folder + "hqdata").c_str(), nullptr);
    SetProgramFolder(folder->c_str());
    SetUrl(kUrlSiteRoot, (*fixture)->Url("/"));
    if (!LogInToService()) {
        *why = "the login failed";
        return false;
    }
    QuietLoginView view;
    if (!LoadStartupData(view)) {
        *why = "the start-up loading failed";
        return false;
    }
    return true;
}

// Every download ended, the records saved, the fixture stopped.
inline void EndFrameService(FixtureProcess** fixture) {
    FreeDownloadManager();
    SaveAndFreeCodeStateMap();
    SetProgramFolder("");
    delete *fixture;
    *fixture = nullptr;
    GetAppModule().Term();
}

}  // namespace velmora_test
