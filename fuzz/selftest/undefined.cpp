// A target with one deliberate fault: a signed overflow for four bytes such
// as "KVOR" (0x4B564F52 doubled). The fuzz build must stop at it and keep the
// input, or undefined behaviour in the real targets would only be printed.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size != 4) return 0;
  int32_t value = static_cast<int32_t>(static_cast<uint32_t>(data[0]) << 24 |
                                       static_cast<uint32_t>(data[1]) << 16 |
                                       static_cast<uint32_t>(data[2]) << 8 | data[3]);
  volatile int32_t doubled = value * 2;
  (void)doubled;
  return 0;
}
