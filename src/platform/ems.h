#pragma once
// An emulated expanded-memory manager: a chosen number of free 16 KiB pages
// (0 = no manager), a page frame of four 16 KiB windows, handles that own pages.
// Results are EMS status bytes: 0 success, 0x80 internal error, 0x83 invalid
// handle, 0x87/0x88 not enough pages, 0x8A logical page out of range.

#include <cstdint>

constexpr uint32_t EMS_PAGE_BYTES = 16384;
constexpr uint8_t EMS_OK = 0;

/// Sets up the manager with this many free pages; 0 removes it.
void emsConfigure(uint16_t freePages);
bool emsPresent();
uint8_t emsStatus();
uint8_t emsPageCounts(uint16_t& freePages, uint16_t& totalPages);
uint8_t emsAllocate(uint16_t pages, uint16_t& handle);
/// Maps a logical page of the handle into window 0..3 of the page frame
/// (logical page 0xFFFF unmaps the window). Two windows showing the same page
/// show the same bytes; a page keeps its bytes while it is not mapped.
uint8_t emsMap(uint16_t handle, uint16_t logicalPage, uint8_t window);
/// Gives the handle's pages back; windows that showed them are unmapped.
uint8_t emsRelease(uint16_t handle);
/// The 16 KiB that window 0..3 shows, nullptr without a manager. The address
/// is that of the page itself and changes with each emsMap of the window, so
/// it is taken again after every map. An unmapped window reads as zeros.
uint8_t* emsWindow(uint8_t window);
