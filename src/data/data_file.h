#pragma once
// The measurement data file (*.KDT): the configuration image, then one
// 128-byte block per sample, note or calibration event in the order they
// arose. It is written incrementally so that it stays readable whenever the
// program or the machine stops.

#include <cstdint>

#include "data/data_reader.h"
#include "data/sample_store.h"
#include "state/state.h"

struct DataFileState {
  /// Samples of the store that are already in the file.
  int16_t writtenSampleCount = 0;
  /// Samples in the file, those the store has no room for included.
  int32_t fileSampleCount = 0;
  /// Set by DataFile::load when a full store region stopped the reading: the
  /// records after that point are not loaded.
  bool loadStoppedFull = false;
  /// Set by DataFile::load when the file ends in part of a block (a write cut
  /// short).
  bool loadCutShort = false;
  /// The length up to which the file is known to hold only complete blocks
  /// that this program wrote successfully (0 = not known). Before appending,
  /// the file is cut back to it, so a block that a failed write left whole or
  /// torn is neither kept twice nor allowed to shift the 128-byte grid.
  uint32_t goodLength = 0;
};
extern DataFileState dataFileState;
inline int16_t& writtenSampleCount = dataFileState.writtenSampleCount;
inline int32_t& fileSampleCount = dataFileState.fileSampleCount;

namespace DataFile {
/// Creates (or truncates) the file with the configuration image and resets
/// the store. 0 = done, 1 = failed.
int16_t create();
/// Reads the configuration and every whole record block into the store; a
/// short trailing block (a write cut by a power loss) is ignored. Once the
/// sample region is full the rest is only counted (fileSampleCount,
/// newestSampleTime). 0 / 1.
int16_t load();
inline bool& loadStoppedFull = dataFileState.loadStoppedFull;
inline bool& loadCutShort = dataFileState.loadCutShort;
/// The file holds more samples than the store could take.
bool holdsMoreThanStore();
/// Appends the samples from writtenSampleCount on, then a waiting sample
/// beyond the store, in one write, and syncs them. The file stays open for
/// the next append while it is the same file and still there. 0 = done or
/// nothing to do.
int16_t appendSamples();
/// Appends one 128-byte block holding the record (the rest zero). 0 / 1.
int16_t appendRecord(const NoteRecord* note);
int16_t appendRecord(const CalibrationEventRecord* event);
/// Closes the file that the appends keep open (the measurement ended); the
/// next append opens it again.
void release();
/// Forgets what the last create or load learnt about the file (tests).
void forgetFile();
}  // namespace DataFile
