#pragma once
// The persistent configuration: channel definitions with their compiled
// formulas, display slots, table and export choices, calibration limits,
// measurement and program settings. ChannelConfig, DisplaySlot and the
// compiled programs are file layouts held in memory byte for byte; the small
// settings records are written to the image field by field.

#include <cstddef>
#include <cstdint>

#include "base/dos_path.h"
#include "expr/program.h"

constexpr int CHANNEL_COUNT = 24;
constexpr int DISPLAY_SLOT_COUNT = 24;
constexpr int DISPLAY_SLOTS_PER_PAGE = 12;
constexpr int INPUT_COUNT = 16;

using ChannelKind = int16_t;
constexpr ChannelKind CHANNEL_UNUSED = 0;
constexpr ChannelKind CHANNEL_PHYSICAL = 1;
constexpr ChannelKind CHANNEL_SUBSTITUTE = 2;
constexpr ChannelKind CHANNEL_COMPUTED = 3;

constexpr int16_t SIGNAL_VOLTAGE = 0;
constexpr int16_t SIGNAL_CURRENT = 1;

constexpr int16_t MONITOR_COLOR = 0;
constexpr int16_t MONITOR_MONO = 1;
constexpr int16_t MONITOR_LCD_COLOR = 2;
constexpr int16_t MONITOR_LCD_MONO = 3;

constexpr int CHANNEL_NAME_SIZE = 9;
constexpr int CHANNEL_UNITS_SIZE = 7;
constexpr int CHANNEL_EXPRESSION_SIZE = 81;
constexpr int RECALC_EXPRESSION_SIZE = 41;
constexpr int MEASUREMENT_NAME_SIZE = 31;
constexpr int BACKUP_DIRECTORY_SIZE = 23;

#pragma pack(push, 1)
struct ChannelConfig {
  char name[CHANNEL_NAME_SIZE];
  char units[CHANNEL_UNITS_SIZE];
  int16_t decimals;
  ChannelKind kind;
  int16_t inputNumber;
  float substituteValue;
  char expression[CHANNEL_EXPRESSION_SIZE];
  int16_t inputSignal;
  float signalMin;
  float signalMax;
  float valueMin;
  float valueMax;
  int16_t recalcGeneral;
  char recalcExpression[RECALC_EXPRESSION_SIZE];
  int16_t recalcO2;
  int16_t o2Channel;
  float o2Reference;  // bytes 172..175
  int16_t recalcNormal;
  int16_t pressureChannel;
  int16_t temperatureChannel;
  int16_t unused182;  // 0 in records the program creates
  float calAlpha;
  float calBeta;
  float calReference1;
  float calReference2;
};
#pragma pack(pop)

static_assert(sizeof(ChannelConfig) == 200);
static_assert(offsetof(ChannelConfig, name) == 0);
static_assert(offsetof(ChannelConfig, units) == 9);
static_assert(offsetof(ChannelConfig, decimals) == 16);
static_assert(offsetof(ChannelConfig, kind) == 18);
static_assert(offsetof(ChannelConfig, inputNumber) == 20);
static_assert(offsetof(ChannelConfig, substituteValue) == 22);
static_assert(offsetof(ChannelConfig, expression) == 26);
static_assert(offsetof(ChannelConfig, inputSignal) == 107);
static_assert(offsetof(ChannelConfig, signalMin) == 109);
static_assert(offsetof(ChannelConfig, signalMax) == 113);
static_assert(offsetof(ChannelConfig, valueMin) == 117);
static_assert(offsetof(ChannelConfig, valueMax) == 121);
static_assert(offsetof(ChannelConfig, recalcGeneral) == 125);
static_assert(offsetof(ChannelConfig, recalcExpression) == 127);
static_assert(offsetof(ChannelConfig, recalcO2) == 168);
static_assert(offsetof(ChannelConfig, o2Channel) == 170);
static_assert(offsetof(ChannelConfig, o2Reference) == 172);
static_assert(offsetof(ChannelConfig, recalcNormal) == 176);
static_assert(offsetof(ChannelConfig, pressureChannel) == 178);
static_assert(offsetof(ChannelConfig, temperatureChannel) == 180);
static_assert(offsetof(ChannelConfig, unused182) == 182);
static_assert(offsetof(ChannelConfig, calAlpha) == 184);
static_assert(offsetof(ChannelConfig, calBeta) == 188);
static_assert(offsetof(ChannelConfig, calReference1) == 192);
static_assert(offsetof(ChannelConfig, calReference2) == 196);

// Naturally aligned: every field sits at a multiple of its size.
struct __attribute__((packed, aligned(4))) DisplaySlot {
  int16_t channel;
  int16_t displayOn;
  int16_t graphOn;
  int16_t displayMode;  // 0 input, 1 current values, 2 integral 1, 3 integral 2
  float graphMin;
  float graphMax;
  int16_t colour;  // 0..5
  int16_t thickLine;
};
static_assert(sizeof(DisplaySlot) == 20);
static_assert(offsetof(DisplaySlot, channel) == 0);
static_assert(offsetof(DisplaySlot, displayOn) == 2);
static_assert(offsetof(DisplaySlot, graphOn) == 4);
static_assert(offsetof(DisplaySlot, displayMode) == 6);
static_assert(offsetof(DisplaySlot, graphMin) == 8);
static_assert(offsetof(DisplaySlot, graphMax) == 12);
static_assert(offsetof(DisplaySlot, colour) == 16);
static_assert(offsetof(DisplaySlot, thickLine) == 18);

struct CalibrationLimits {
  float point1Min, point1Max;
  float point2Min, point2Max;
  float minPointDistance;
  float alphaMin, alphaMax;
  float betaMin, betaMax;
};
static_assert(sizeof(CalibrationLimits) == 36);

struct MeasurementSettings {
  char measurementName[MEASUREMENT_NAME_SIZE];
  int16_t samplingCode;         // 0 1 s, 1 10 s, 2 60 s
  int16_t integrationTimeCode;  // 0..11
  int16_t integral2Mode;        // 0 from measurement start, 1 whole intervals
};

struct ProgramSettings {
  int16_t comPort;  // 0 none, 1..4
  int16_t monitorType;
  int16_t autoBackup;
  char backupDirectory[BACKUP_DIRECTORY_SIZE];
};

struct ConfigurationRecord {
  MeasurementSettings measurement;
  ProgramSettings program;
  CalibrationLimits calibrationLimits;
  int16_t exportOptions[4];  // integral 1, integral 2, notes, calibrations
  int16_t exportChannels[CHANNEL_COUNT];
  ChannelConfig channels[CHANNEL_COUNT];
  ChannelProgram channelPrograms[CHANNEL_COUNT];
  RecalcProgram recalcPrograms[CHANNEL_COUNT];
  DisplaySlot displaySlots[DISPLAY_SLOT_COUNT];
  int16_t integralTableChannels[CHANNEL_COUNT];
  int16_t calibrationLoadSelection[CHANNEL_COUNT];
};

// The configuration image: offsets of every part in a KVOR.KCF, *.KCF or the
// header of a *.KDT.
constexpr int CONFIG_IMAGE_SIZE = 16384;
constexpr int CONFIG_IMAGE_DATA_END = 12452;
constexpr uint8_t CONFIG_VERSION_MAJOR = 2;
constexpr uint8_t CONFIG_VERSION_MINOR = 3;

#pragma pack(push, 1)
struct ConfigurationImage {
  char magic[4];
  uint8_t versionMajor;
  uint8_t versionMinor;
  char measurementName[MEASUREMENT_NAME_SIZE];
  int16_t samplingCode;
  int16_t integrationTimeCode;
  int16_t integral2Mode;
  int16_t comPort;
  int16_t monitorType;
  int16_t autoBackup;
  char backupDirectory[BACKUP_DIRECTORY_SIZE];
  float calibrationLimits[9];
  int16_t exportOptions[4];
  int16_t exportChannels[CHANNEL_COUNT];
  ChannelConfig channels[CHANNEL_COUNT];
  ChannelProgram channelPrograms[CHANNEL_COUNT];
  RecalcProgram recalcPrograms[CHANNEL_COUNT];
  DisplaySlot displaySlots[DISPLAY_SLOT_COUNT];
  int16_t integralTableChannels[CHANNEL_COUNT];
  int16_t calibrationLoadSelection[CHANNEL_COUNT];
  uint8_t unusedArea[CONFIG_IMAGE_SIZE - CONFIG_IMAGE_DATA_END];
};
#pragma pack(pop)

static_assert(sizeof(ConfigurationImage) == CONFIG_IMAGE_SIZE);
static_assert(offsetof(ConfigurationImage, versionMajor) == 4);
static_assert(offsetof(ConfigurationImage, versionMinor) == 5);
static_assert(offsetof(ConfigurationImage, measurementName) == 6);
static_assert(offsetof(ConfigurationImage, samplingCode) == 37);
static_assert(offsetof(ConfigurationImage, integrationTimeCode) == 39);
static_assert(offsetof(ConfigurationImage, integral2Mode) == 41);
static_assert(offsetof(ConfigurationImage, comPort) == 43);
static_assert(offsetof(ConfigurationImage, monitorType) == 45);
static_assert(offsetof(ConfigurationImage, autoBackup) == 47);
static_assert(offsetof(ConfigurationImage, backupDirectory) == 49);
static_assert(offsetof(ConfigurationImage, calibrationLimits) == 72);
static_assert(offsetof(ConfigurationImage, exportOptions) == 108);
static_assert(offsetof(ConfigurationImage, exportChannels) == 116);
static_assert(offsetof(ConfigurationImage, channels) == 164);
static_assert(offsetof(ConfigurationImage, channelPrograms) == 4964);
static_assert(offsetof(ConfigurationImage, recalcPrograms) == 9572);
static_assert(offsetof(ConfigurationImage, displaySlots) == 11876);
static_assert(offsetof(ConfigurationImage, integralTableChannels) == 12356);
static_assert(offsetof(ConfigurationImage, calibrationLoadSelection) == 12404);
static_assert(offsetof(ConfigurationImage, unusedArea) == CONFIG_IMAGE_DATA_END);

// The active configuration. The references give the tables their own names.
extern ConfigurationRecord configuration;
inline MeasurementSettings& measurementSettings = configuration.measurement;
inline ProgramSettings& programSettings = configuration.program;
inline CalibrationLimits& calibrationLimits = configuration.calibrationLimits;
inline int16_t (&exportOptions)[4] = configuration.exportOptions;
inline int16_t (&exportChannels)[CHANNEL_COUNT] = configuration.exportChannels;
inline ChannelConfig (&channels)[CHANNEL_COUNT] = configuration.channels;
inline ChannelProgram (&channelPrograms)[CHANNEL_COUNT] = configuration.channelPrograms;
inline RecalcProgram (&recalcPrograms)[CHANNEL_COUNT] = configuration.recalcPrograms;
inline DisplaySlot (&displaySlots)[DISPLAY_SLOT_COUNT] = configuration.displaySlots;
inline int16_t (&integralTableChannels)[CHANNEL_COUNT] = configuration.integralTableChannels;
inline int16_t (&calibrationLoadSelection)[CHANNEL_COUNT] = configuration.calibrationLoadSelection;

/// What the configuration keeps beside the active record: the channel
/// dialog's working copy, the program settings read from an image (only
/// start-up puts them into effect), the backup routine's directory, the last
/// file name and what start-up found in KVOR.KCF. resetConfiguration resets it.
struct ConfigurationSideState {
  ChannelConfig channelEdits[CHANNEL_COUNT] = {};
  ChannelProgram channelProgramEdits[CHANNEL_COUNT] = {};
  RecalcProgram recalcProgramEdits[CHANNEL_COUNT] = {};
  int16_t loadedMonitorType = 0;
  int16_t loadedAutoBackup = 0;
  char loadedBackupDirectory[BACKUP_DIRECTORY_SIZE] = {};
  // It takes any directory the file dialog can give, so it is longer than
  // the stored one.
  char backupRoutineDirectory[DOS_PATH_SIZE] = {};
  char configurationFileName[13] = {};
  char keptStartupFileName[13] = {};
  // An unreadable KVOR.KCF still stands under its own name.
  bool startupFileHeld = false;
};
extern ConfigurationSideState configurationSideState;
inline ChannelConfig (&channelEdits)[CHANNEL_COUNT] = configurationSideState.channelEdits;
inline ChannelProgram (&channelProgramEdits)[CHANNEL_COUNT] =
    configurationSideState.channelProgramEdits;
inline RecalcProgram (&recalcProgramEdits)[CHANNEL_COUNT] =
    configurationSideState.recalcProgramEdits;
inline int16_t& loadedMonitorType = configurationSideState.loadedMonitorType;
inline int16_t& loadedAutoBackup = configurationSideState.loadedAutoBackup;
inline char (&loadedBackupDirectory)[BACKUP_DIRECTORY_SIZE] =
    configurationSideState.loadedBackupDirectory;
inline char (&backupRoutineDirectory)[DOS_PATH_SIZE] = configurationSideState.backupRoutineDirectory;
inline char (&configurationFileName)[13] = configurationSideState.configurationFileName;
inline char (&keptStartupFileName)[13] = configurationSideState.keptStartupFileName;

void setDefaultChannel(ChannelConfig& channel, int index);
void setDefaultDisplaySlot(DisplaySlot& slot, int index);
/// Puts every default into a record (the state before any file is read).
void setDefaultConfiguration(ConfigurationRecord& record);
/// The active configuration and its side state to their start-up values.
void resetConfiguration();

void beginChannelEdits();
void commitChannelEdits();

// Configuration image and files: 0 success, 1 failure, and for a read
// CONFIG_NOT_AN_IMAGE.
constexpr int16_t CONFIG_IMAGE_DONE = 0;
constexpr int16_t CONFIG_IMAGE_FAILED = 1;
constexpr int16_t CONFIG_NOT_AN_IMAGE = 2;  // not a configuration image of this version
int16_t readConfigurationImage(uint16_t handle);
// Results of parseConfigurationImage.
constexpr int16_t CONFIG_IMAGE_READ = 0;
constexpr int16_t CONFIG_IMAGE_FOREIGN = 2;        // not a configuration image
constexpr int16_t CONFIG_IMAGE_OTHER_VERSION = 3;  // an image of another version
/// The record stored in the first CONFIG_IMAGE_DATA_END bytes of an image,
/// its program settings included; the record is untouched unless READ.
int16_t parseConfigurationImage(const uint8_t* bytes, ConfigurationRecord& record);
/// A parsed image into the active configuration, as reading a file does: the
/// program settings in effect stay, the stored ones wait in loaded*.
void takeConfigurationImage(const ConfigurationRecord& image);
int16_t writeConfigurationImage(uint16_t handle);
int16_t loadConfigurationFile(const char* directory, const char* name);
int16_t saveConfigurationFile(const char* directory, const char* name);
int16_t rewriteConfigurationBlock(const char* directory, const char* name);

// What start-up found in KVOR.KCF. An unreadable file is renamed to the first
// free KVOR.KC1 .. (keptStartupFileName) so that no later save writes over it;
// while that rename fails (HELD) KVOR.KCF is not written at all.
constexpr int16_t STARTUP_CONFIG_READ = 0;
constexpr int16_t STARTUP_CONFIG_MISSING = 1;
constexpr int16_t STARTUP_CONFIG_KEPT = 2;
constexpr int16_t STARTUP_CONFIG_HELD = 3;
int16_t loadStartupConfiguration();
// The warning box for KEPT and HELD; nothing for the others.
void reportStartupConfiguration(int16_t status);
// KVOR.KCF alone (refused while HELD); 0 or 1, no message.
int16_t saveStartupConfigurationFile();
// KVOR.KCF and the open data file's header; the result is KVOR.KCF's, no message.
int16_t writeConfiguration();
// writeConfiguration, and a failed KVOR.KCF write is reported.
int16_t saveConfiguration();
// The box of a failed configuration write.
void reportConfigurationWriteError();
