#pragma once
// Handles that give back what they hold on every path out of a routine: a
// DOS file handle and a far-heap block. Results stay DOS codes; a caller
// that must know whether the close succeeded closes by hand.

#include <cstdint>

#include "platform/files.h"
#include "platform/memory.h"

class DosHandle {
 public:
  DosHandle() = default;
  ~DosHandle() { close(); }
  DosHandle(const DosHandle&) = delete;
  DosHandle& operator=(const DosHandle&) = delete;

  /// dosOpen and dosCreate into this handle (an open one is closed first).
  uint16_t open(const char* path, uint8_t mode) {
    close();
    const uint16_t result = dosOpen(path, mode, handle_);
    open_ = result == DOS_OK;
    return result;
  }
  uint16_t create(const char* path, uint8_t attributes) {
    close();
    const uint16_t result = dosCreate(path, attributes, handle_);
    open_ = result == DOS_OK;
    return result;
  }
  /// dosReplaceOpen into this handle: closing without commitReplace drops
  /// what was written and leaves the target as it was.
  uint16_t replaceOpen(const char* path) {
    close();
    const uint16_t result = dosReplaceOpen(path, handle_);
    open_ = result == DOS_OK;
    return result;
  }
  /// dosReplaceCommit; the handle is closed afterwards whatever the result.
  uint16_t commitReplace() {
    if (!open_) return DOS_OK;
    open_ = false;
    return dosReplaceCommit(handle_);
  }
  /// DOS_OK when nothing is open.
  uint16_t close() {
    if (!open_) return DOS_OK;
    open_ = false;
    return dosClose(handle_);
  }
  /// Gives the open handle to the caller, who closes it; nothing is open after.
  uint16_t release() {
    open_ = false;
    return handle_;
  }
  bool isOpen() const { return open_; }
  uint16_t get() const { return handle_; }

 private:
  uint16_t handle_ = 0;
  bool open_ = false;
};

class FarBuffer {
 public:
  explicit FarBuffer(uint32_t bytes) : block_(farAlloc(bytes)) {}
  ~FarBuffer() {
    if (block_ != nullptr) farFree(block_);
  }
  FarBuffer(const FarBuffer&) = delete;
  FarBuffer& operator=(const FarBuffer&) = delete;

  explicit operator bool() const { return block_ != nullptr; }
  uint8_t* bytes() const { return static_cast<uint8_t*>(block_); }

 private:
  void* block_;
};
