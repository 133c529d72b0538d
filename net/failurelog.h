// Which failed downloads are worth a log line. A share whose minute and tick files answer 404 is
// asked again at every refresh, all day: the log says such a failure once, and again when the
// same URL fails another way or after it came through. A reply refused by its receiver (the file
// it is stored as, or the URL) is told the same way.
#pragma once

#include <string>

enum DownloadStage {
    kStageTransport = 0,  // the request and its reply (HttpClient)
    kStageTask = 1,       // what the download manager does with a body that came (unpacking, saving)
    kStageReply = 2,      // what the receiver makes of it: a reply refused as not of the expected form
};

// True when this failure of url is to be said: url's last failure said was at another stage or of
// another kind, or url came through since. kind tells failures apart (a status, a socket error).
bool IsNewDownloadFailure(const std::string& url, DownloadStage stage, const std::string& kind);

// url came through up to stage: a failure said at that stage or an earlier one is forgotten. A
// reply that arrives but then fails to unpack each time is still said once.
void ForgetDownloadFailure(const std::string& url, DownloadStage stage);
