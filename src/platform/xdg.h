#pragma once
// The user's base directories (XDG) and the private directory of the
// station's link.

#include <string>

/// $VARIABLE when it holds an absolute path, else $HOME/fallback (fallback
/// such as ".local/share"); relative values are ignored as the base-directory
/// rules ask. "" when neither gives a directory.
std::string xdgBaseDirectory(const char* variable, const char* fallback);

/// The directory of the station's link: $XDG_RUNTIME_DIR/kvor when
/// XDG_RUNTIME_DIR is an absolute path, else /tmp/kvor-<uid>.
std::string xdgLinkDirectory();

/// Makes path with mode 0700 when it is missing (its parent must exist) and
/// accepts an existing one only when it is a directory, not a symbolic link,
/// owned by this user, with no access for group or others. false with the
/// reason otherwise.
bool xdgPreparePrivateDirectory(const std::string& path, std::string& reason);
