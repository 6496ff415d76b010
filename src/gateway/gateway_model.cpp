/*
 * Turns the fixed-size records of a measurement into the texts the gateway sends out: topic
 * levels, JSON messages and plain values. gatewayMeasurementFrom() converts the configured names
 * once into UTF-8 and topic-safe forms, and the JSON builders then take that result together with
 * one record. They share head() for the opening fields and appendValue() for numbers, so a stored
 * mark reads the same in each message. Nothing here keeps state between calls; each function
 * returns a new string.
 */
#include "gateway/gateway_model.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "data/export_csv.h"
#include "data/processing.h"
#include "platform/kamenicky.h"

namespace {

// At most 64 bytes of the field are converted, so a longer one loses its tail. The buffer allows
// three UTF-8 bytes for each of them and a terminator, which the return needs to find the end.
std::string utf8Field(const char* field, int size) {
  char out[3 * 64 + 1];
  kamenickyToUtf8(field, size < 64 ? size : 64, out);
  return out;
}

// The accented letters of the code page and the letter each stands for.
struct Plain {
  char32_t code;
  char letter;
};
constexpr Plain PLAIN_LETTERS[] = {
    {U'á', 'a'}, {U'ä', 'a'}, {U'č', 'c'}, {U'ď', 'd'}, {U'é', 'e'}, {U'ě', 'e'}, {U'í', 'i'},
    {U'ĺ', 'l'}, {U'ľ', 'l'}, {U'ň', 'n'}, {U'ó', 'o'}, {U'ô', 'o'}, {U'ö', 'o'}, {U'ř', 'r'},
    {U'ŕ', 'r'}, {U'š', 's'}, {U'ť', 't'}, {U'ú', 'u'}, {U'ů', 'u'}, {U'ü', 'u'}, {U'ý', 'y'},
    {U'ž', 'z'}, {U'Á', 'A'}, {U'Ä', 'A'}, {U'Č', 'C'}, {U'Ď', 'D'}, {U'É', 'E'}, {U'Ě', 'E'},
    {U'Í', 'I'}, {U'Ĺ', 'L'}, {U'Ľ', 'L'}, {U'Ň', 'N'}, {U'Ó', 'O'}, {U'Ô', 'O'}, {U'Ö', 'O'},
    {U'Ř', 'R'}, {U'Ŕ', 'R'}, {U'Š', 'S'}, {U'Ť', 'T'}, {U'Ú', 'U'}, {U'Ů', 'U'}, {U'Ü', 'U'},
    {U'Ý', 'Y'}, {U'Ž', 'Z'}};

// Whatever is neither kept nor in the table becomes '_'. That covers '/', '+' and '#', which MQTT
// reads as level separator and wildcards.
char topicLetter(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
      c == '_' || c == '.')
    return static_cast<char>(c);
  for (const Plain& p : PLAIN_LETTERS)
    if (p.code == c) return p.letter;
  return '_';
}

// The result is a finished JSON token, with its quotes or as a bare null, and goes into the
// message without gatewayJsonString().
const char* markName(int16_t kind) {
  switch (kind) {
    case GATEWAY_VALUE_LOW: return "\"low\"";
    case GATEWAY_VALUE_HIGH: return "\"high\"";
    case GATEWAY_VALUE_INVALID: return "\"invalid\"";
    default: return "null";
  }
}

// JSON has no NaN or infinity, so anything but a plain number is written as null. In a sample the
// "mark" field beside it tells which kind it was.
void appendValue(std::string& out, float value) {
  if (gatewayValueKind(value) == GATEWAY_VALUE_PLAIN) {
    out += gatewayNumberText(value);
  } else {
    out += "null";
  }
}

// The object is left open; the caller adds its own fields and the closing brace.
std::string head(const GatewayMeasurement& m, uint32_t stamp) {
  return "{\"time\":\"" + gatewayIsoTime(stamp) + "\",\"measurement\":" +
         gatewayJsonString(m.name);
}

}  // namespace

int16_t gatewayValueKind(float value) {
  // The marks are compared as bit patterns, since a float comparison would fail for any pattern
  // that is a NaN. They are tested before isfinite() so that a non-finite mark is not reported as
  // merely invalid.
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  if (bits == VALUE_LOW_MARK_BITS) return GATEWAY_VALUE_LOW;
  if (bits == VALUE_HIGH_MARK_BITS) return GATEWAY_VALUE_HIGH;
  if (!std::isfinite(value)) return GATEWAY_VALUE_INVALID;
  return GATEWAY_VALUE_PLAIN;
}

// The channels argument must point to CHANNEL_COUNT entries. Unused channels are filled in too, so
// an index here is the same as in the configuration and in a sample's values.
GatewayMeasurement gatewayMeasurementFrom(const char* measurementName, const ChannelConfig* channels) {
  GatewayMeasurement m;
  m.name = utf8Field(measurementName, MEASUREMENT_NAME_SIZE - 1);
  m.topic = gatewayTopicSafe(m.name, "measurement");
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
    GatewayChannel& c = m.channels[ch];
    c.inUse = channels[ch].kind != CHANNEL_UNUSED;
    c.decimals = channels[ch].decimals;
    c.name = utf8Field(channels[ch].name, CHANNEL_NAME_SIZE - 1);
    c.unit = utf8Field(channels[ch].units, CHANNEL_UNITS_SIZE - 1);
    const std::string number = std::to_string(ch + 1);
    c.topic = gatewayTopicSafe(c.name, "channel" + number);
    // Reserved levels of the measurement, and a name used twice, get the number.
    bool taken = c.topic == "sample" || c.topic == "note" || c.topic == "calibration";
    // Only earlier channels in use are compared, so the first holder keeps the bare name. With
    // channels 1, 2 and 3 all named "Temp" the topics become "Temp", "Temp_2" and "Temp_3".
    for (int other = 0; other < ch && !taken; ++other)
      taken = m.channels[other].inUse && m.channels[other].topic == c.topic;
    if (c.inUse && taken) c.topic += "_" + number;
  }
  return m;
}

// For example "Průtok (m³/h)" is built up as "Prutok_m_h_": the blank and the bracket share one
// '_', as do '³' and '/', and the last '_' is then cut off. The loop has no increment of its own
// and relies on decodeUtf8() to move i forward.
std::string gatewayTopicSafe(const std::string& utf8, const std::string& fallback) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const char32_t c = kam::decodeUtf8(utf8.data(), utf8.size(), i);
    const char letter = topicLetter(c);
    if (letter != '_' || out.empty() || out.back() != '_') out += letter;
  }
  // Runs are already folded, so taking one '_' from each end is enough. A name of nothing but
  // other characters is a single '_' here, becomes empty and gets the fallback, which is returned
  // unchecked.
  if (!out.empty() && out.back() == '_') out.pop_back();
  if (!out.empty() && out.front() == '_') out.erase(0, 1);
  if (out.empty() || out == "." || out == "..") return fallback;
  return out;
}

std::string gatewayNumberText(float value) {
  char text[32];
  // Without a format or precision to_chars() gives the shortest text that round-trips, and it
  // ignores the locale, so the decimal sign is always a point. It writes no terminator, hence
  // r.ptr as the end. NaN and infinity would come out as words, so callers building JSON test the
  // kind first.
  const auto r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

std::string gatewayIsoTime(uint32_t stamp) {
  // Nineteen characters of date and time plus the terminator.
  char text[20];
  isoDateTime(stamp, text);
  return text;
}

std::string gatewayJsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char HEX[] = "0123456789abcdef";
      out += "\\u00";
      out += HEX[c >> 4];
      out += HEX[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string gatewaySampleJson(const GatewayMeasurement& m, const SampleRecord& sample,
                              uint32_t sampleNumber) {
  std::string out = head(m, sample.stationStamp);
  out += ",\"sample\":" + std::to_string(sampleNumber) + ",\"channels\":[";
  // The comma cannot depend on ch, because channel 1 may be unused. The channel number stays the
  // configured position: with 1 and 3 in use the array holds two entries numbered 1 and 3.
  bool first = true;
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
    const GatewayChannel& c = m.channels[ch];
    if (!c.inUse) continue;
    if (!first) out += ',';
    first = false;
    out += "{\"channel\":" + std::to_string(ch + 1) + ",\"name\":" + gatewayJsonString(c.name) +
           ",\"unit\":" + gatewayJsonString(c.unit) + ",\"value\":";
    appendValue(out, sample.values[ch]);
    out += ",\"mark\":";
    out += markName(gatewayValueKind(sample.values[ch]));
    out += '}';
  }
  return out + "]}";
}

std::string gatewayNoteJson(const GatewayMeasurement& m, const NoteRecord& note) {
  return head(m, note.stamp) + ",\"text\":" +
         gatewayJsonString(utf8Field(note.text, NOTE_TEXT_BYTES)) + "}";
}

std::string gatewayCalibrationJson(const GatewayMeasurement& m,
                                   const CalibrationEventRecord& event) {
  std::string out = head(m, event.stamp);
  const int ch = event.channel;
  out += ",\"channel\":" + std::to_string(ch + 1) + ",\"name\":";
  // The channel comes from the record and is checked before it is used as an index. One out of
  // range gets a null name while its number is still written.
  out += ch >= 0 && ch < CHANNEL_COUNT ? gatewayJsonString(m.channels[ch].name) : "null";
  out += ",\"alpha\":";
  appendValue(out, event.alpha);
  out += ",\"beta\":";
  appendValue(out, event.beta);
  out += ",\"byHand\":";
  out += event.coefficientsByHand ? "true" : "false";
  out += ",\"points\":[";
  // The four floats lie in pairs: point 0 is points[0] measured and points[1] reference, point 1
  // is points[2] and points[3].
  for (int p = 0; p < 2; ++p) {
    if (p) out += ',';
    out += "{\"measured\":";
    appendValue(out, event.points[2 * p]);
    out += ",\"reference\":";
    appendValue(out, event.points[2 * p + 1]);
    out += '}';
  }
  return out + "]}";
}

std::string gatewayPlainValue(float value) {
  if (gatewayValueKind(value) != GATEWAY_VALUE_PLAIN) return "nan";
  return gatewayNumberText(value);
}

// The channel is used as an index unchecked, so it must be within 0 to CHANNEL_COUNT - 1. The
// state topic has to carry gatewayPlainValue() texts, because the template below looks for its
// "nan".
std::string gatewayDiscoveryJson(const GatewayMeasurement& m, int channel,
                                 const std::string& stateTopic, const std::string& statusTopic,
                                 const std::string& uniqueId) {
  const GatewayChannel& c = m.channels[channel];
  std::string out = "{\"name\":" + gatewayJsonString(m.name + " " + c.name) +
                    ",\"unique_id\":" + gatewayJsonString(uniqueId) +
                    ",\"state_topic\":" + gatewayJsonString(stateTopic) +
                    ",\"availability_topic\":" + gatewayJsonString(statusTopic) +
                    ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"" +
                    ",\"state_class\":\"measurement\"" +
                    // A mark is "nan" on the plain topic: unknown, not a number.
                    ",\"value_template\":\"{{ none if value == 'nan' else value }}\"";
  if (!c.unit.empty()) out += ",\"unit_of_measurement\":" + gatewayJsonString(c.unit);
  // A negative number of decimals is announced as 0.
  out += ",\"suggested_display_precision\":" + std::to_string(c.decimals < 0 ? 0 : c.decimals);
  return out + "}";
}
