#pragma once
// Export of a measurement: a text table (ASCII), a comma-separated text for
// spreadsheets (QUATTRO) and a dBASE III table, written in one pass from the
// records of the store or of a data file read whole. The writer knows nothing
// of dialogs; the in-program command and kvor-export both drive it.

#include <cstdint>

#include "config/config.h"
#include "data/data_reader.h"
#include "data/sample_store.h"

// Formats: rows of EXPORT_FORMATS (export_formats.h).
constexpr int16_t EXPORT_ASCII = 0;
constexpr int16_t EXPORT_QUATTRO = 1;
constexpr int16_t EXPORT_DBASE = 2;
constexpr int16_t EXPORT_CSV = 3;
constexpr int16_t EXPORT_FORMAT_COUNT = 4;

// Indices of exportOptions, the parts (tables) of an export; integral 1 is
// the samples.
constexpr int EXPORT_INTEGRAL1 = 0;
constexpr int EXPORT_INTEGRAL2 = 1;
constexpr int EXPORT_NOTES = 2;
constexpr int EXPORT_CALIBRATIONS = 3;
constexpr int EXPORT_OPTION_COUNT = 4;

// The file dialog hands back up to 31 characters; the directory is that of
// the data file when the dialog opens.
constexpr int EXPORT_NAME_SIZE = 32;
constexpr int EXPORT_EXTENSION_SIZE = 5;
constexpr int EXPORT_PATH_SIZE = (DOS_PATH_SIZE - 1) + (EXPORT_NAME_SIZE - 1) + 1;

// The export dialog's file name, extension and directory.
struct ExportState {
  char exportFileName[EXPORT_NAME_SIZE] = {};
  char exportExtension[EXPORT_EXTENSION_SIZE] = {};
  char exportDirectory[DOS_PATH_SIZE] = {};
};
extern ExportState exportState;
inline char (&exportFileName)[EXPORT_NAME_SIZE] = exportState.exportFileName;
inline char (&exportExtension)[EXPORT_EXTENSION_SIZE] = exportState.exportExtension;
inline char (&exportDirectory)[DOS_PATH_SIZE] = exportState.exportDirectory;

// Results of writeExport.
constexpr int16_t EXPORT_WRITTEN = 0;
constexpr int16_t EXPORT_NOTHING = 1;  // the choices write nothing; no file made
constexpr int16_t EXPORT_FAILED = 2;   // create, write or close failed; no file left

// What one export writes. Records whose packed time stamp lies outside
// fromStamp..toStamp are left out (packed stamps order like the times).
struct ExportChoice {
  int16_t format;
  int16_t options[EXPORT_OPTION_COUNT];
  int16_t channels[CHANNEL_COUNT];
  uint32_t fromStamp;
  uint32_t toStamp;
  // The date of the export for the dBASE header.
  uint16_t year;
  uint8_t month;
  uint8_t day;
  // CSV: "," in numbers and ";" between cells; marked values as the program
  // shows them instead of empty cells.
  bool decimalComma;
  bool marks;
};

// Where the bytes go; write answers false when they could not be written.
struct ExportOutput {
  bool (*write)(void* context, const char* bytes, uint32_t length);
  void* context;
};

// The records an export reads and the channel table that names them. A
// reference it returns may be used until the next call for the same kind.
class ExportRecords {
 public:
  virtual const ChannelConfig* channels() const = 0;  // CHANNEL_COUNT of them
  virtual int32_t samples() const = 0;
  virtual const SampleRecord& sample(int32_t i) const = 0;
  virtual int32_t integrals() const = 0;
  virtual const IntegralRecord& integral(int32_t i) const = 0;
  virtual int32_t notes() const = 0;
  virtual const NoteRecord& note(int32_t i) const = 0;
  virtual int32_t calibrationEvents() const = 0;
  virtual const CalibrationEventRecord& calibrationEvent(int32_t i) const = 0;

 protected:
  ~ExportRecords() = default;
};

// The store and the active configuration.
const ExportRecords& storeExportRecords();

// A data file's records and its own configuration (integrals as
// DataFile::computeIntegrals left them); the records must outlive it.
class DataExportRecords final : public ExportRecords {
 public:
  explicit DataExportRecords(const DataRecords& records) : r_(records) {}
  const ChannelConfig* channels() const override { return r_.configuration.channels; }
  int32_t samples() const override { return static_cast<int32_t>(r_.samples.size()); }
  const SampleRecord& sample(int32_t i) const override { return r_.samples[size_t(i)]; }
  int32_t integrals() const override { return static_cast<int32_t>(r_.integrals.size()); }
  const IntegralRecord& integral(int32_t i) const override { return r_.integrals[size_t(i)]; }
  int32_t notes() const override { return static_cast<int32_t>(r_.notes.size()); }
  const NoteRecord& note(int32_t i) const override { return r_.notes[size_t(i)]; }
  int32_t calibrationEvents() const override {
    return static_cast<int32_t>(r_.calibrationEvents.size());
  }
  const CalibrationEventRecord& calibrationEvent(int32_t i) const override {
    return r_.calibrationEvents[size_t(i)];
  }

 private:
  const DataRecords& r_;
};

// The choice the dialog leaves: exportOptions and exportChannels, every
// record, today's date.
ExportChoice exportChoiceFromSettings(int16_t format);

// Whether the choice writes a file at all.
bool exportWritesAnything(const ExportChoice& choice);

// The export's bytes, by the format's writer; false when the output refused
// a write.
bool writeExportTo(const ExportChoice& choice, const ExportRecords& records, ExportOutput& output);
// The writers of the formats (see EXPORT_FORMATS).
bool writeAsciiExport(const ExportChoice& choice, const ExportRecords& records,
                      ExportOutput& output);
bool writeQuattroExport(const ExportChoice& choice, const ExportRecords& records,
                        ExportOutput& output);
bool writeDbaseExport(const ExportChoice& choice, const ExportRecords& records,
                      ExportOutput& output);
// The same from the store.
bool writeExportTo(const ExportChoice& choice, ExportOutput& output);

// A dBASE field name for the k-th exported channel's name: kept (upper case)
// when it is a valid name, else its ASCII letters, digits and "_" from the
// first letter on, else "K" and the channel number; then made unique
// against taken (count names of up to 10 characters). out holds 11 bytes.
void dbaseFieldName(const char* channelName, int channel, const char (*taken)[11], int count,
                    char* out);

// The values of record i of the samples or, with integrals, of the integrals;
// its packed time stamp in stamp.
const float* exportRecordValues(const ExportRecords& records, bool integrals, int32_t i,
                                uint32_t& stamp);

// A channel value as every format prints it: the formatting core's text for
// 7 digits and the decimals (out holds 16 bytes).
void exportValueText(char* out, float value, int16_t decimals);

// Writes exportDirectory + exportFileName from the settings.
int16_t writeExport(int16_t format);
