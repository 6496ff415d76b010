#pragma once
// Replacing a whole file by host path: the one routine behind every writer
// that writes a file whole, for the DOS file service and for the tools.
//
// A target that exists and is read-only (no write permission bit, or no write
// access for this user) is refused with EACCES and nothing is created. A
// character device, FIFO or socket is written directly. A symbolic link is
// followed and its target replaced. Otherwise the bytes go into a new file in
// the target's directory under a unique hidden name that no 8.3 name can be;
// the commit flushes and syncs it, gives it the replaced file's permission
// bits (a new file keeps the default mode under the umask), renames it over
// the target in one step and syncs the directory. A failure before the rename
// removes the temporary file and leaves the target as it was.

#include <string>

struct HostReplacement {
  int fd = -1;
  bool direct = false;        // written straight into a device, FIFO or socket
  std::string target;         // the file replaced, links followed
  std::string temporary;      // "" when direct
  unsigned permissions = 0;   // given to the temporary file at commit
  bool keepOwner = false;      // the replaced file's owner, where this user may give it
  unsigned owner = 0, group = 0;
};

/// Opens the replacement of path; 0 or an errno value.
int hostReplaceOpen(const std::string& path, HostReplacement& replacement);
/// Writes all bytes to the replacement's descriptor; 0 or an errno value.
int hostReplaceWrite(HostReplacement& replacement, const void* bytes, size_t count);
/// Syncs, renames over the target and syncs the directory; closes in every
/// case. 0 or an errno value (before the rename, the target is unchanged).
int hostReplaceCommit(HostReplacement& replacement);
/// Closes and removes the temporary file; the target stays as it was.
void hostReplaceAbandon(HostReplacement& replacement);
/// Syncs the directory that holds path; 0 or an errno value.
int hostSyncDirectoryOf(const std::string& path);
/// The directory part of a host path: "." for a bare name, "/" for the root.
std::string hostDirectoryOf(const std::string& path);
/// Whether a host name is one that hostReplaceOpen gives its temporary files.
bool hostIsReplacementName(const std::string& name);
