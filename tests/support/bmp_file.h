#pragma once
// Reading graph pictures back in tests: the bytes, one pixel, and a second
// opinion from an image reader that is not ours (skipped when absent).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The colour index of file pixel (col, row counted from the top).
inline int bmpPixel(const std::vector<uint8_t>& file, int col, int row) {
  const uint8_t b = file.at(118 + (479 - row) * 320 + col / 2);
  return (col & 1) ? (b & 15) : (b >> 4);
}

inline uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
  return f.at(at) | f.at(at + 1) << 8 | f.at(at + 2) << 16 | static_cast<uint32_t>(f.at(at + 3)) << 24;
}

struct ForeignReading {
  bool available = false;
  std::string size;                 // "640x480 P"
  std::vector<int> palette;         // 48 values, red green blue
  std::vector<uint8_t> pixels;      // 640 x 480 colour indices, top row first
};

// Pillow's reading of the file, when a python3 with Pillow is installed (the
// system's one may stand behind another python3 on the path).
inline ForeignReading readWithPillow(const std::filesystem::path& path) {
  ForeignReading r;
  std::string python;
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    const std::string probe = std::string(candidate) + " -c 'import PIL.Image' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) {
      python = candidate;
      break;
    }
  }
  if (python.empty()) return r;
  const std::string command =
      python + " -c 'import sys, PIL.Image as I; im = I.open(sys.argv[1]); im.load(); "
      "print(\"%dx%d %s\" % (im.size[0], im.size[1], im.mode)); "
      "print(\" \".join(str(v) for v in im.getpalette()[:48])); "
      "sys.stdout.flush(); sys.stdout.buffer.write(bytes(im.getdata()))' '" +
      path.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  std::string out;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  if (pclose(pipe) != 0) return r;
  const size_t line1 = out.find('\n');
  const size_t line2 = out.find('\n', line1 + 1);
  if (line1 == std::string::npos || line2 == std::string::npos) return r;
  r.available = true;
  r.size = out.substr(0, line1);
  std::string values = out.substr(line1 + 1, line2 - line1 - 1);
  for (size_t at = 0; at < values.size();) {
    size_t end = values.find(' ', at);
    if (end == std::string::npos) end = values.size();
    r.palette.push_back(std::stoi(values.substr(at, end - at)));
    at = end + 1;
  }
  r.pixels.assign(out.begin() + static_cast<long>(line2 + 1), out.end());
  return r;
}
