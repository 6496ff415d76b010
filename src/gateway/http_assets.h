#pragma once
// The files of the browser view, compiled into the program from
// src/gateway/web/: nothing the page needs comes from elsewhere.

#include <cstddef>
#include <string>

struct HttpAsset {
  const char* path;  // "/", "/app.js", ...
  const char* type;  // Content-Type
  const unsigned char* bytes;
  size_t size;
};

/// The asset served at path; nullptr when there is none.
const HttpAsset* httpAsset(const std::string& path);
