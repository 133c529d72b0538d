// Replacing a stored file safely: a temporary file beside it, every write checked, then a rename.
#pragma once

#include <cstddef>
#include <string>

// Writes the bytes to a temporary file in the target's folder and renames it over the target.
// False (the target untouched, no temporary file left) when any step fails.
bool SaveFileReplacing(const std::string& path, const void* data, size_t size);

// SaveFileReplacing's first step, so that a caller can write and flush the bytes before it takes
// the lock its readers take, and hold that lock for the rename alone (velmora::ReplaceFileOnce):
// the bytes, flushed to disk, go to a new temporary file beside path (its name into temp). False,
// with no temporary left, when a step fails.
bool WriteTemporaryFor(const std::string& path, const void* data, size_t size, std::string* temp);

// Moves a file that is about to be written over, whose bytes could not all be taken, out of the
// way beside it: to path + ".bad", or, when that name is taken, to path + ".bad2", ".bad3" and so
// on. An earlier copy is never replaced. True with the name taken in aside (when given); false,
// the file where it was, when path is no file or it cannot be moved.
bool SetAsideAsBad(const std::string& path, std::string* aside);
// For a file that a writer of its own is about to cut down (the profile calls drop what they
// cannot read): its bytes, read before, are written to the first free name SetAsideAsBad would
// take, unless such a copy holds them already. The file stays where it is. True once the bytes
// are kept (the copy's name in aside, when given).
bool CopyAsideAsBad(const std::string& path, const std::string& bytes, std::string* aside);
// Whether a file name is such a copy's ("x.day.bad", "x.day.bad2"): readers of a folder's files
// pass over them.
bool IsSetAsideName(const std::string& name);

// A temporary file's name beside path, unique per process and call (the sweep below knows it).
std::string TemporaryFileFor(const std::string& path);

// Removes the temporary files that saves cut short by a killed process left in the folder (given
// without a trailing separator) and its subfolders; only files named as SaveFileReplacing names
// them. Call it when no save can be running (at start, before any download). Returns how many went.
int RemoveLeftoverTemporaries(const std::string& folder);
