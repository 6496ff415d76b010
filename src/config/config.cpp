/*
 * Fills the configuration record with its default values and moves channel data between that
 * record and the working copies that channel edits go into. The defaults are written by a static
 * object before main and again whenever resetConfiguration runs. For editing, beginChannelEdits
 * must come first and commitChannelEdits last: until the commit, configuration keeps its old
 * channels, and without the begin the commit would overwrite them with whatever the copies held.
 */
#include "config/config.h"

#include <cstring>

#include "state/state.h"

ConfigurationRecord configuration;
ConfigurationSideState configurationSideState;

namespace {

// The record is fully set before main runs, so that every reader sees the
// defaults even before start-up loads KVOR.KCF.
struct DefaultsAtStart {
  // configuration is defined higher up in this file, so it is already constructed when this runs.
  DefaultsAtStart() { setDefaultConfiguration(configuration); }
} defaultsAtStart;

}  // namespace

void setDefaultChannel(ChannelConfig& channel, int index) {
  std::memset(&channel, 0, sizeof channel);
  channel.decimals = 3;
  channel.kind = CHANNEL_UNUSED;
  // Channels beyond the number of inputs all start on input 0.
  channel.inputNumber = static_cast<int16_t>(index < INPUT_COUNT ? index : 0);
  channel.inputSignal = SIGNAL_VOLTAGE;
  channel.signalMin = 0.0f;
  channel.signalMax = 10.0f;
  channel.valueMin = 0.0f;
  channel.valueMax = 1000.0f;
  channel.calAlpha = 1.0f;
  channel.calBeta = 0.0f;
}

void setDefaultDisplaySlot(DisplaySlot& slot, int index) {
  int position = index % DISPLAY_SLOTS_PER_PAGE;
  slot.channel = static_cast<int16_t>(index);
  slot.displayOn = 1;
  slot.graphOn = 1;
  slot.displayMode = 1;
  slot.graphMin = 0.0f;
  slot.graphMax = 1000.0f;
  // Six colours repeat along a page and the thickness tells the repeats apart: position 1 is
  // colour 1 thick, position 7 is colour 1 thin.
  slot.colour = static_cast<int16_t>(position % 6);
  slot.thickLine = position < 6 ? 1 : 0;
}

void setDefaultConfiguration(ConfigurationRecord& record) {
  // Clearing first covers the members that no line below sets, among them the compiled programs.
  std::memset(&record, 0, sizeof record);
  for (int i = 0; i < CHANNEL_COUNT; ++i) {
    setDefaultChannel(record.channels[i], i);
    record.integralTableChannels[i] = static_cast<int16_t>(i);
  }
  for (int s = 0; s < DISPLAY_SLOT_COUNT; ++s) setDefaultDisplaySlot(record.displaySlots[s], s);
  record.calibrationLimits = {-20.0f, 20.0f, 80.0f, 120.0f, 50.0f, 0.8f, 1.2f, -20.0f, 20.0f};
}

void resetConfiguration() {
  setDefaultConfiguration(configuration);
  configurationSideState = {};
  std::memcpy(channelEdits, configuration.channels, sizeof channelEdits);
}

namespace {
const StateReset configurationReset(resetConfiguration);
}  // namespace

void beginChannelEdits() {
  std::memcpy(channelEdits, configuration.channels, sizeof channelEdits);
  std::memcpy(channelProgramEdits, configuration.channelPrograms, sizeof channelProgramEdits);
  std::memcpy(recalcProgramEdits, configuration.recalcPrograms, sizeof recalcProgramEdits);
}

void commitChannelEdits() {
  std::memcpy(configuration.channels, channelEdits, sizeof channelEdits);
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    for (int i = 0; i < EXPR_CHANNEL_CAPACITY; ++i)
      configuration.channelPrograms[c].code[i] = channelProgramEdits[c].code[i];
    for (int i = 0; i < EXPR_RECALC_CAPACITY; ++i)
      configuration.recalcPrograms[c].code[i] = recalcProgramEdits[c].code[i];
  }
}
