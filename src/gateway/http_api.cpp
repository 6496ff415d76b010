/*
 * Answers the gateway's read-only HTTP requests from the measurements of a WebSource. httpAnswer()
 * takes a request through method, token, page and route checks, then one reply builder writes JSON
 * or CSV straight into a string with the small append helpers. The event stream is different:
 * httpAnswer() sets only the headers and the cursor, and httpStreamEvents() then writes what was
 * added since the cursor's position on each call. Channels and samples are indexed from 0 inside
 * and numbered from 1 in requests and replies.
 */
#include "gateway/http_api.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "data/export_csv.h"
#include "gateway/http_assets.h"

namespace {

constexpr size_t PARAMETER_MAX_BYTES = 256;

HttpReply textReply(int status, const std::string& text) {
  HttpReply r;
  r.status = status;
  r.type = "text/plain; charset=utf-8";
  r.body = text + "\n";
  return r;
}

HttpReply jsonReply(std::string body) {
  HttpReply r;
  r.type = "application/json; charset=utf-8";
  r.body = std::move(body);
  r.headers.push_back({"Cache-Control", "no-store"});
  return r;
}

// Gives a null pointer for a plain value, so a caller must test the result or rule out plain
// values before appending it.
const char* markText(int16_t kind) {
  switch (kind) {
    case GATEWAY_VALUE_LOW: return "low";
    case GATEWAY_VALUE_HIGH: return "high";
    case GATEWAY_VALUE_INVALID: return "invalid";
    default: return nullptr;
  }
}

// JSON has no way to write infinity or a non-number, so whatever is not a plain value becomes
// null.
void appendNumberOrNull(std::string& out, float value) {
  if (gatewayValueKind(value) == GATEWAY_VALUE_PLAIN)
    out += gatewayNumberText(value);
  else
    out += "null";
}

// Writes two members without braces; the caller supplies the object around them and the commas.
void appendTime(std::string& out, uint32_t stamp) {
  out += "\"t\":";
  out += std::to_string(httpStampSeconds(stamp));
  out += ",\"time\":\"";
  out += gatewayIsoTime(stamp);
  out += '"';
}

std::vector<int> channelsInUse(const WebMeasurement& m) {
  std::vector<int> out;
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch)
    if (m.names.channels[ch].inUse) out.push_back(ch);
  return out;
}

void appendChannelList(std::string& out, const WebMeasurement& m, const std::vector<int>& chosen) {
  out += "\"channels\":[";
  for (size_t i = 0; i < chosen.size(); ++i) {
    const GatewayChannel& c = m.names.channels[chosen[i]];
    if (i) out += ',';
    out += "{\"channel\":" + std::to_string(chosen[i] + 1) + ",\"name\":" +
           gatewayJsonString(c.name) + ",\"unit\":" + gatewayJsonString(c.unit) +
           ",\"decimals\":" + std::to_string(c.decimals) + '}';
  }
  out += ']';
}

// "values" and "marks" run parallel in the order of chosen, so a null value has its reason at the
// same place: a plain 1.5 followed by a high value gives values [1.5,null] and marks
// [null,"high"]. The index must lie within the samples.
void appendSample(std::string& out, const WebMeasurement& m, size_t index,
                  const std::vector<int>& chosen) {
  const SampleRecord& s = m.records.samples[index];
  out += "{\"sample\":" + std::to_string(index + 1) + ',';
  appendTime(out, s.stationStamp);
  out += ",\"values\":[";
  for (size_t i = 0; i < chosen.size(); ++i) {
    if (i) out += ',';
    appendNumberOrNull(out, s.values[chosen[i]]);
  }
  out += "],\"marks\":[";
  for (size_t i = 0; i < chosen.size(); ++i) {
    if (i) out += ',';
    const char* mark = markText(gatewayValueKind(s.values[chosen[i]]));
    if (mark) {
      out += '"';
      out += mark;
      out += '"';
    } else {
      out += "null";
    }
  }
  out += "]}";
}

std::string noteJson(const NoteRecord& note) {
  std::string out = "{";
  appendTime(out, note.stamp);
  // Leaves room for three UTF-8 bytes for each single-byte character and the closing zero. The
  // note's field may be full to its last byte, so it is first copied and terminated.
  char text[3 * NOTE_TEXT_BYTES + 1];
  char field[NOTE_TEXT_BYTES + 1];
  memcpy(field, note.text, NOTE_TEXT_BYTES);
  field[NOTE_TEXT_BYTES] = 0;
  kamenickyToUtf8(field, NOTE_TEXT_BYTES, text);
  out += ",\"text\":" + gatewayJsonString(text) + '}';
  return out;
}

std::string calibrationJson(const WebMeasurement& m, const CalibrationEventRecord& e) {
  std::string out = "{";
  appendTime(out, e.stamp);
  out += ",\"channel\":" + std::to_string(e.channel + 1) + ",\"name\":";
  // The channel comes from a record and is used as an index, so a number out of range yields a
  // null name instead of a read outside the array.
  out += e.channel >= 0 && e.channel < CHANNEL_COUNT ? gatewayJsonString(m.names.channels[e.channel].name)
                                                     : "null";
  out += ",\"alpha\":";
  appendNumberOrNull(out, e.alpha);
  out += ",\"beta\":";
  appendNumberOrNull(out, e.beta);
  out += ",\"byHand\":";
  out += e.coefficientsByHand ? "true" : "false";
  out += ",\"points\":[";
  for (int p = 0; p < 2; ++p) {
    if (p) out += ',';
    out += "{\"measured\":";
    // The four floats are two pairs: points[0] and [1] are measured and reference of the first
    // point, [2] and [3] those of the second.
    appendNumberOrNull(out, e.points[2 * p]);
    out += ",\"reference\":";
    appendNumberOrNull(out, e.points[2 * p + 1]);
    out += '}';
  }
  return out + "]}";
}

// The query of one endpoint: only the names it knows, each at most once.
struct Query {
  std::string error;
  const std::string* find(const char* name) const {
    for (const auto& [k, v] : *args)
      if (k == name) return &v;
    return nullptr;
  }
  // Points into the request, which must outlive the Query. find() follows it without a test, so a
  // Query has to come from checkQuery().
  const std::vector<std::pair<std::string, std::string>>* args = nullptr;
};

// Refuses unknown names, repeated names and overlong values, reporting the first fault in the
// query's order. An empty error means the query may be used.
Query checkQuery(const HttpRequest& request, std::initializer_list<const char*> known) {
  Query q;
  q.args = &request.query;
  for (size_t i = 0; i < request.query.size(); ++i) {
    const std::string& name = request.query[i].first;
    const std::string& value = request.query[i].second;
    if (std::find_if(known.begin(), known.end(), [&](const char* k) { return name == k; }) ==
        known.end()) {
      q.error = "unknown parameter \"" + name.substr(0, 40) + "\"";
      return q;
    }
    // Compares with the earlier parameters only. As unknown and repeated names end the check, the
    // outer loop cannot run far past the number of known names.
    for (size_t j = 0; j < i; ++j)
      if (request.query[j].first == name) {
        q.error = "parameter \"" + name + "\" given twice";
        return q;
      }
    if (value.size() > PARAMETER_MAX_BYTES) {
      q.error = "parameter \"" + name + "\" is too long";
      return q;
    }
  }
  return q;
}

// The whole text must be one decimal number. from_chars takes a minus but no plus sign or leading
// space, reports overflow as an error, and the test against end refuses "12x".
bool parseWhole(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end;
}

// The measurement a request names, or the current one. Sets the reply on failure.
const WebMeasurement* chooseMeasurement(const Query& q, WebSource& source, HttpReply& failure) {
  std::string id;
  if (const std::string* given = q.find("measurement")) {
    // "measurement=" with nothing after it is an error and does not fall back to the current
    // measurement, as leaving the parameter out does.
    if (given->empty()) {
      failure = textReply(400, "parameter \"measurement\" is empty");
      return nullptr;
    }
    id = *given;
  } else {
    id = source.currentId();
    if (id.empty()) {
      failure = textReply(404, "no measurement found");
      return nullptr;
    }
  }
  std::string reason;
  const WebMeasurement* m = source.find(id, reason);
  if (!m) failure = textReply(404, reason.empty() ? "no such measurement" : reason);
  return m;
}

// Leaves the object open: each caller appends its own members and the closing brace.
std::string measurementHead(const WebMeasurement& m) {
  return "{\"measurement\":" + gatewayJsonString(m.id) + ",\"name\":" + gatewayJsonString(m.names.name);
}

HttpReply measurementsReply(WebSource& source) {
  const std::string current = source.currentId();
  std::string out = "{\"current\":";
  out += current.empty() ? "null" : gatewayJsonString(current);
  out += ",\"measurements\":[";
  bool first = true;
  for (const WebMeasurement* m : source.list()) {
    if (!first) out += ',';
    first = false;
    out += "{\"measurement\":" + gatewayJsonString(m->id) + ",\"name\":" +
           gatewayJsonString(m->names.name) + ",\"live\":" + (m->live ? "true" : "false");
    // For a measurement that is not loaded the sample count and times are written as null, which
    // differs from a loaded one with 0 samples. Its channels are listed either way.
    if (m->loaded) {
      out += ",\"samples\":" + std::to_string(m->records.samples.size());
      if (!m->records.samples.empty()) {
        out += ",\"first\":{";
        appendTime(out, m->records.samples.front().stationStamp);
        out += "},\"last\":{";
        appendTime(out, m->records.samples.back().stationStamp);
        out += '}';
      } else {
        out += ",\"first\":null,\"last\":null";
      }
    } else {
      out += ",\"samples\":null,\"first\":null,\"last\":null";
    }
    out += ',';
    appendChannelList(out, *m, channelsInUse(*m));
    out += '}';
  }
  return jsonReply(out + "]}");
}

HttpReply currentReply(const WebMeasurement& m) {
  const std::vector<int> chosen = channelsInUse(m);
  std::string out = measurementHead(m) + ",\"live\":" + (m.live ? "true" : "false") +
                    ",\"generation\":" + std::to_string(m.generation) +
                    ",\"samples\":" + std::to_string(m.records.samples.size()) + ',';
  appendChannelList(out, m, chosen);
  out += ",\"newest\":";
  if (m.records.samples.empty())
    out += "null";
  else
    appendSample(out, m, m.records.samples.size() - 1, chosen);
  return jsonReply(out + '}');
}

// Quotes a field only when it holds a comma, quote or line break, and doubles the quotes inside:
// a"b,c becomes "a""b,c".
void csvField(std::string& out, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string channelTitle(const GatewayChannel& c) {
  return c.unit.empty() ? c.name : c.name + " [" + c.unit + "]";
}

// One time slice of a reduced reply. first is the index of its earliest stored sample and count
// includes samples without a plain value. min and max are not initialised and may be read only
// where any is true.
struct Column {
  size_t first = 0;
  size_t count = 0;
  float min[CHANNEL_COUNT];
  float max[CHANNEL_COUNT];
  bool any[CHANNEL_COUNT];
};

// Checks all parameters, finds the samples of the span, reduces them to minimum and maximum per
// slice if there are more than the points asked for, and writes the result as CSV or JSON. Both
// ends of the span are included.
HttpReply samplesReply(const HttpRequest& request, const Query& q, const WebMeasurement& m) {
  // The extreme values also mean "not given" and are tested for again when the slices are laid
  // out.
  int64_t from = INT64_MIN, to = INT64_MAX;
  if (const std::string* t = q.find("from"); t && !httpParseTime(*t, from))
    return textReply(400, "parameter \"from\": not a time: 2027-01-02T13:45:00 or seconds since 1970");
  if (const std::string* t = q.find("to"); t && !httpParseTime(*t, to))
    return textReply(400, "parameter \"to\": not a time: 2027-01-02T13:45:00 or seconds since 1970");
  if (from > to) return textReply(400, "parameter \"from\" lies after \"to\"");
  size_t points = HTTP_POINTS_DEFAULT;
  if (const std::string* p = q.find("points")) {
    int64_t n = 0;
    if (!parseWhole(*p, n) || n < 1 || n > static_cast<int64_t>(HTTP_POINTS_MAX))
      return textReply(400, "parameter \"points\": a whole number 1.." + std::to_string(HTTP_POINTS_MAX));
    points = static_cast<size_t>(n);
  }
  // The Accept header only sets the default; an explicit format parameter overrides it.
  bool csv = request.accept.find("text/csv") != std::string::npos;
  if (const std::string* f = q.find("format")) {
    if (*f == "csv")
      csv = true;
    else if (*f == "json")
      csv = false;
    else
      return textReply(400, "parameter \"format\": json or csv");
  }
  std::vector<int> chosen;
  if (const std::string* list = q.find("channels")) {
    size_t i = 0;
    // The <= lets an empty item at the end be seen and refused. "1,3" yields 1, then i = 2 yields
    // 3, then i = 4 ends the loop; "1," comes back with i = 2 and an empty item. The order given
    // is the order of the output.
    while (i <= list->size()) {
      const size_t comma = std::min(list->find(',', i), list->size());
      int64_t n = 0;
      if (!parseWhole(list->substr(i, comma - i), n) || n < 1 || n > CHANNEL_COUNT)
        return textReply(400, "parameter \"channels\": channel numbers 1..24 separated by commas");
      const int ch = static_cast<int>(n - 1);
      if (!m.names.channels[ch].inUse)
        return textReply(400, "parameter \"channels\": channel " + std::to_string(n) + " is not in use");
      if (std::find(chosen.begin(), chosen.end(), ch) != chosen.end())
        return textReply(400, "parameter \"channels\": channel " + std::to_string(n) + " given twice");
      chosen.push_back(ch);
      i = comma + 1;
    }
  } else {
    chosen = channelsInUse(m);
  }

  // The samples of the span, in file order: found by halving while the
  // times only grow (a clock set back breaks that), else one by one.
  const std::vector<int64_t>& secs = m.sampleSeconds;
  const bool contiguous = std::is_sorted(secs.begin(), secs.end());
  size_t lo = 0, hi = secs.size();
  if (contiguous) {
    // lo is the first time not before from, hi the first one after to. For the times 10, 20, 20,
    // 30 and a span of 20 to 20, lo is 1 and hi is 3, so both samples at 20 are taken.
    lo = std::lower_bound(secs.begin(), secs.end(), from) - secs.begin();
    hi = std::upper_bound(secs.begin(), secs.end(), to) - secs.begin();
  }
  std::vector<size_t> picked;
  if (!contiguous)
    for (size_t i = 0; i < secs.size(); ++i)
      if (secs[i] >= from && secs[i] <= to) picked.push_back(i);
  const size_t count = contiguous ? (hi > lo ? hi - lo : 0) : picked.size();
  // Maps the k-th chosen sample to its index in the file, so the code below need not know which
  // way the span was found.
  auto at = [&](size_t k) { return contiguous ? lo + k : picked[k]; };
  // points is at least 1, so reducing means at least two samples and at(0) exists.
  const bool reduce = count > points;

  std::vector<Column> columns;
  if (reduce) {
    const int64_t t0 = from != INT64_MIN ? from : secs[at(0)];
    const int64_t t1 = to != INT64_MAX ? to : secs[at(count - 1)];
    // The added second counts both ends and keeps the divisor from being 0. With ordered times 0
    // to 99 and 10 points the span is 100: second 10 falls into slice 1 and second 99 into slice
    // 9, the last.
    const double span = static_cast<double>(t1 - t0) + 1;
    columns.reserve(points);
    size_t current = SIZE_MAX;
    for (size_t k = 0; k < count; ++k) {
      const size_t i = at(k);
      size_t c = static_cast<size_t>(static_cast<double>(secs[i] - t0) * points / span);
      if (c >= points) c = points - 1;
      // A column is made only when a sample falls into it, so gaps in the recording leave no empty
      // entries and the reply may hold fewer than points.
      if (current == SIZE_MAX || c != current) {
        current = c;
        Column col;
        col.first = i;
        for (int ch = 0; ch < CHANNEL_COUNT; ++ch) col.any[ch] = false;
        columns.push_back(col);
      }
      Column& col = columns.back();
      ++col.count;
      const float* v = m.records.samples[i].values;
      for (int ch : chosen) {
        // Low, high and invalid values do not touch the extremes, though the sample has already
        // been counted.
        if (gatewayValueKind(v[ch]) != GATEWAY_VALUE_PLAIN) continue;
        if (!col.any[ch]) {
          col.any[ch] = true;
          col.min[ch] = col.max[ch] = v[ch];
        } else {
          col.min[ch] = std::min(col.min[ch], v[ch]);
          col.max[ch] = std::max(col.max[ch], v[ch]);
        }
      }
    }
  }

  if (csv) {
    HttpReply r;
    r.type = "text/csv; charset=utf-8";
    r.headers.push_back({"Cache-Control", "no-store"});
    std::string& out = r.body;
    out = reduce ? "time,count" : "time";
    for (int ch : chosen) {
      const std::string title = channelTitle(m.names.channels[ch]);
      // Each channel takes two columns when reduced, in the order in which the rows below write
      // them.
      if (reduce) {
        out += ',';
        csvField(out, title + " min");
        out += ',';
        csvField(out, title + " max");
      } else {
        out += ',';
        csvField(out, title);
      }
    }
    out += "\r\n";
    if (reduce) {
      for (const Column& col : columns) {
        out += gatewayIsoTime(m.records.samples[col.first].stationStamp) + ',' + std::to_string(col.count);
        for (int ch : chosen) {
          out += ',';
          // A slice without a plain value leaves both cells empty, whereas an unreduced row writes
          // the mark word in place of the number.
          if (col.any[ch]) out += gatewayNumberText(col.min[ch]);
          out += ',';
          if (col.any[ch]) out += gatewayNumberText(col.max[ch]);
        }
        out += "\r\n";
      }
    } else {
      for (size_t k = 0; k < count; ++k) {
        const SampleRecord& s = m.records.samples[at(k)];
        out += gatewayIsoTime(s.stationStamp);
        for (int ch : chosen) {
          out += ',';
          const int16_t kind = gatewayValueKind(s.values[ch]);
          if (kind == GATEWAY_VALUE_PLAIN)
            out += gatewayNumberText(s.values[ch]);
          else
            out += markText(kind);
        }
        out += "\r\n";
      }
    }
    return r;
  }

  // "count" is the number of samples in the span before reduction, not the number of entries that
  // follow.
  std::string out = measurementHead(m) + ",\"reduced\":" + (reduce ? "true" : "false") +
                    ",\"count\":" + std::to_string(count) + ',';
  appendChannelList(out, m, chosen);
  out += ",\"samples\":[";
  if (reduce) {
    for (size_t c = 0; c < columns.size(); ++c) {
      const Column& col = columns[c];
      if (c) out += ',';
      out += '{';
      appendTime(out, m.records.samples[col.first].stationStamp);
      out += ",\"count\":" + std::to_string(col.count) + ",\"min\":[";
      for (size_t i = 0; i < chosen.size(); ++i) {
        if (i) out += ',';
        out += col.any[chosen[i]] ? gatewayNumberText(col.min[chosen[i]]) : "null";
      }
      out += "],\"max\":[";
      for (size_t i = 0; i < chosen.size(); ++i) {
        if (i) out += ',';
        out += col.any[chosen[i]] ? gatewayNumberText(col.max[chosen[i]]) : "null";
      }
      out += "]}";
    }
  } else {
    // A rough guess that only saves repeated growth: 1000 samples of 3 channels reserve 76 bytes
    // each, 76000 in all.
    out.reserve(out.size() + count * (40 + 12 * chosen.size()));
    for (size_t k = 0; k < count; ++k) {
      if (k) out += ',';
      appendSample(out, m, at(k), chosen);
    }
  }
  return jsonReply(out + "]}");
}

HttpReply notesReply(const WebMeasurement& m) {
  std::string out = measurementHead(m) + ",\"notes\":[";
  for (size_t i = 0; i < m.records.notes.size(); ++i) {
    if (i) out += ',';
    out += noteJson(m.records.notes[i]);
  }
  return jsonReply(out + "]}");
}

HttpReply calibrationsReply(const WebMeasurement& m) {
  std::string out = measurementHead(m) + ",\"calibrations\":[";
  for (size_t i = 0; i < m.records.calibrationEvents.size(); ++i) {
    if (i) out += ',';
    out += calibrationJson(m, m.records.calibrationEvents[i]);
  }
  return jsonReply(out + "]}");
}

// Returns the value of the first cookie with exactly this name. An absent cookie and an empty one
// both give an empty string.
std::string cookieValue(const std::string& header, const std::string& name) {
  size_t i = 0;
  while (i < header.size()) {
    while (i < header.size() && (header[i] == ' ' || header[i] == ';')) ++i;
    const size_t end = std::min(header.find(';', i), header.size());
    const size_t eq = header.find('=', i);
    // eq < end makes sure the '=' belongs to this pair and not to a later one. Only the first '='
    // splits, so "k=x=y" gives "x=y".
    if (eq < end && header.compare(i, eq - i, name) == 0) return header.substr(eq + 1, end - eq - 1);
    i = end;
  }
  return {};
}

// Parses "g/s/n/c", the id of the last event a stream sent.
bool parseEventId(const std::string& text, uint64_t parts[4]) {
  size_t i = 0;
  for (int k = 0; k < 4; ++k) {
    // The last part takes all that remains, so a fifth part ends up in it and parseWhole() refuses
    // it: "7/120/3/1" is read, "7/120/3/1/2" is not. After a failure parts may be partly filled.
    const size_t end = k < 3 ? text.find('/', i) : text.size();
    if (end == std::string::npos) return false;
    int64_t n = 0;
    if (!parseWhole(text.substr(i, end - i), n) || n < 0) return false;
    parts[k] = static_cast<uint64_t>(n);
    i = end + 1;
  }
  return true;
}

}  // namespace

// Takes either the 19-character calendar form or whole seconds. The length is tested first, so the
// fixed positions can be read. On failure seconds keeps its value.
bool httpParseTime(const std::string& text, int64_t& seconds) {
  if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
      text[16] == ':') {
    int parts[6];
    const int at[6] = {0, 5, 8, 11, 14, 17};
    const int len[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
      int v = 0;
      for (int k = 0; k < len[i]; ++k) {
        const char c = text[at[i] + k];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
      }
      parts[i] = v;
    }
    // The year is limited to what six bits hold: 1980 + 63 is 2043.
    if (parts[0] < 1980 || parts[0] > 2043 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 ||
        parts[2] > 31 || parts[3] > 23 || parts[4] > 59 || parts[5] > 59)
      return false;
    static const int DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = parts[0] % 4 == 0 && (parts[0] % 100 != 0 || parts[0] % 400 == 0);
    // The table allows 29 days in February, so the 29th of a common year needs its own test.
    if (parts[2] > DAYS[parts[1] - 1] || (parts[1] == 2 && parts[2] == 29 && !leap)) return false;
    // Packs the fields into 32 bits, from the top: year 6, month 4, day 5, hour 5, minute 6,
    // second 6. 2027-01-02T13:45:00 becomes 47, 1, 2, 13, 45, 0 in these fields.
    const uint32_t stamp = (static_cast<uint32_t>(parts[0] - 1980) << 26) |
                           (static_cast<uint32_t>(parts[1]) << 22) |
                           (static_cast<uint32_t>(parts[2]) << 17) |
                           (static_cast<uint32_t>(parts[3]) << 12) |
                           (static_cast<uint32_t>(parts[4]) << 6) | static_cast<uint32_t>(parts[5]);
    seconds = httpStampSeconds(stamp);
    return true;
  }
  int64_t n = 0;
  // The upper limit of 2^40 keeps differences between two given times far from overflow.
  if (!parseWhole(text, n) || n < 0 || n > (int64_t{1} << 40)) return false;
  seconds = n;
  return true;
}

bool httpTokenEqual(const std::string& expected, const std::string& given) {
  // Every byte of the expected token is looked at, whatever was given.
  unsigned diff = expected.size() == given.size() ? 0u : 1u;
  // Differences are gathered without an early exit, so the time taken does not show where the
  // first wrong byte is. Missing bytes count as 0, but unequal lengths have already set diff.
  for (size_t i = 0; i < expected.size(); ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= static_cast<unsigned char>(expected[i]) ^ g;
  }
  // An empty expected token matches nothing, not even an empty one.
  return diff == 0 && !expected.empty();
}

// Without a configured token everyone is let in. Otherwise a matching Authorization header or
// cookie is enough, and a wrong header still leaves the cookie to be tried.
bool httpAuthorized(const HttpRequest& request, const HttpConfig& config) {
  if (config.token.empty()) return true;
  const std::string bearer = "Bearer ";
  if (request.authorization.compare(0, bearer.size(), bearer) == 0 &&
      httpTokenEqual(config.token, request.authorization.substr(bearer.size())))
    return true;
  const std::string cookie = cookieValue(request.cookie, HTTP_TOKEN_COOKIE);
  return !cookie.empty() && httpTokenEqual(config.token, cookie);
}

std::string httpSampleJson(const WebMeasurement& m, size_t index) {
  std::string out;
  appendSample(out, m, index, channelsInUse(m));
  return out;
}

// Returns the events added since the cursor's position and moves the cursor on; an empty string
// means there is nothing new. A blank line ends each event.
std::string httpStreamEvents(const WebMeasurement& m, HttpStreamCursor& cursor) {
  std::string out;
  // Built from the cursor after it has moved, so an id names the position behind its event. In
  // generation 7 at 120/3/1 the next sample has index 120 and the id 7/121/3/1, and a client
  // resuming with that id does not get it again.
  auto eventId = [&] {
    return "id: " + std::to_string(m.generation) + '/' + std::to_string(cursor.samples) + '/' +
           std::to_string(cursor.notes) + '/' + std::to_string(cursor.calibrations) + '\n';
  };
  if (!cursor.started || cursor.generation != m.generation) {
    const bool anew = cursor.started;
    cursor.started = true;
    // Counts from another generation say nothing about these records, so the cursor goes to their
    // present end and the client is told of the measurement anew. A resumed cursor of the same
    // generation skips this whole block.
    if (anew || cursor.generation != m.generation) {
      cursor.generation = m.generation;
      cursor.samples = m.records.samples.size();
      cursor.notes = m.records.notes.size();
      cursor.calibrations = m.records.calibrationEvents.size();
    }
    out += "retry: 2000\n" + eventId() + "event: measurement\ndata: " + measurementHead(m) +
           ",\"generation\":" + std::to_string(m.generation) +
           ",\"samples\":" + std::to_string(m.records.samples.size()) + "}\n\n";
  }
  const std::vector<int> chosen = channelsInUse(m);
  size_t written = 0;
  // Notes and calibrations first, so a chart shows a mark with the sample after it.
  while (cursor.notes < m.records.notes.size() && written < HTTP_STREAM_BATCH) {
    const std::string data = noteJson(m.records.notes[cursor.notes++]);
    out += eventId() + "event: note\ndata: " + data + "\n\n";
    ++written;
  }
  while (cursor.calibrations < m.records.calibrationEvents.size() && written < HTTP_STREAM_BATCH) {
    const std::string data = calibrationJson(m, m.records.calibrationEvents[cursor.calibrations++]);
    out += eventId() + "event: calibration\ndata: " + data + "\n\n";
    ++written;
  }
  while (cursor.samples < m.records.samples.size() && written < HTTP_STREAM_BATCH) {
    std::string data;
    appendSample(data, m, cursor.samples++, chosen);
    out += eventId() + "event: sample\ndata: " + data + "\n\n";
    ++written;
  }
  return out;
}

// The order of the checks matters: the method first, then the token link, then authorization, and
// only after that pages and data. The cursor is changed only when a stream is granted.
HttpReply httpAnswer(const HttpRequest& request, const HttpConfig& config, WebSource& source,
                     HttpStreamCursor& cursor) {
  if (request.method != "GET" && request.method != "HEAD") {
    HttpReply r = textReply(405, "read-only: only GET and HEAD");
    r.headers.push_back({"Allow", "GET, HEAD"});
    return r;
  }
  // The one-time link: the token moves from the address into a cookie.
  if (request.path == "/" && !config.token.empty()) {
    for (const auto& [name, value] : request.query)
      if (name == "token") {
        if (!httpTokenEqual(config.token, value)) return textReply(403, "wrong token");
        HttpReply r = textReply(303, "see /");
        r.headers.push_back({"Location", "/"});
        r.headers.push_back({"Set-Cookie", std::string(HTTP_TOKEN_COOKIE) + '=' + config.token +
                                               "; Path=/; HttpOnly; SameSite=Strict" +
                                               (request.secure ? "; Secure" : "")});
        return r;
      }
  }
  if (!httpAuthorized(request, config)) {
    // A client that sent some credential gets 403, one that sent none gets 401.
    const bool given = !request.authorization.empty() || !cookieValue(request.cookie, HTTP_TOKEN_COOKIE).empty();
    return given ? textReply(403, "wrong token") : textReply(401, "a token is needed");
  }
  if (const HttpAsset* asset = request.path.compare(0, 5, "/api/") == 0 ? nullptr : httpAsset(request.path)) {
    if (!request.query.empty()) {
      // The list of known names is empty, so a page refuses any parameter.
      const Query q = checkQuery(request, {});
      if (!q.error.empty()) return textReply(400, q.error);
    }
    HttpReply r;
    r.type = asset->type;
    r.body.assign(reinterpret_cast<const char*>(asset->bytes), asset->size);
    r.headers.push_back({"Cache-Control", "no-cache"});
    return r;
  }

  struct Route {
    const char* path;
    std::initializer_list<const char*> parameters;
  };
  // The position of each row counts: the comparisons with ROUTES[0] to ROUTES[4] below choose the
  // reply, and the last row is what remains for the stream. A new row or another order means
  // changing them too.
  static const Route ROUTES[] = {
      {"/api/measurements", {}},
      {"/api/current", {"measurement"}},
      {"/api/samples", {"measurement", "from", "to", "channels", "points", "format"}},
      {"/api/notes", {"measurement"}},
      {"/api/calibrations", {"measurement"}},
      {"/api/stream", {"measurement", "after"}},
  };
  const Route* route = nullptr;
  for (const Route& r : ROUTES)
    if (request.path == r.path) route = &r;
  if (!route) return textReply(404, "no such page");
  const Query q = checkQuery(request, route->parameters);
  if (!q.error.empty()) return textReply(400, q.error);
  if (route == &ROUTES[0]) return measurementsReply(source);

  uint64_t last[4];
  const std::string* after = q.find("after");
  // A malformed "after" is refused before a measurement is looked up. checkQuery() lets this
  // parameter through for the stream alone.
  if (after && !parseEventId(*after, last))
    return textReply(400, "parameter \"after\": generation/samples/notes/calibrations, as the stream's ids");
  HttpReply failure;
  const WebMeasurement* m = chooseMeasurement(q, source, failure);
  if (!m) return failure;
  if (route == &ROUTES[1]) return currentReply(*m);
  if (route == &ROUTES[2]) return samplesReply(request, q, *m);
  if (route == &ROUTES[3]) return notesReply(*m);
  if (route == &ROUTES[4]) return calibrationsReply(*m);

  HttpReply r;
  r.type = "text/event-stream; charset=utf-8";
  r.headers.push_back({"Cache-Control", "no-store"});
  r.stream = true;
  cursor = HttpStreamCursor{};
  cursor.measurement = m->id;
  // Where the client stands: the id of the last event it saw (a reconnect),
  // or what it read before it opened the stream.
  const std::string resume = !request.lastEventId.empty() ? request.lastEventId : after ? *after : "";
  // The position counts only if it fits the records: same generation and no count beyond what
  // exists. Otherwise it is ignored without an error and the stream starts afresh. With
  // "7/120/3/1" and 125 samples in generation 7, the samples with index 120 to 124 are still to be
  // sent.
  if (!resume.empty() && parseEventId(resume, last) &&
      last[0] == m->generation && last[1] <= m->records.samples.size() &&
      last[2] <= m->records.notes.size() && last[3] <= m->records.calibrationEvents.size()) {
    // A reconnecting client goes on after what it has.
    cursor.started = true;
    cursor.generation = last[0];
    cursor.samples = last[1];
    cursor.notes = last[2];
    cursor.calibrations = last[3];
  }
  return r;
}
