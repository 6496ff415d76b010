/*
 * Turns packed station stamps into seconds since 1970 and keeps a measurement's records, names and
 * sample times in step. A whole reading replaces them and raises the generation; appended blocks
 * extend them within the same one.
 */
#include "gateway/http_catalog.h"

#include "state/time_stamp.h"

int64_t httpStampSeconds(uint32_t stamp) {
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  unpackTimeStamp(stamp, year, month, day, hour, minute, second);
  // Days from 1970-01-01 of a proleptic Gregorian date.
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  // Years begin in March here, so a leap day comes last in its year; an era is 400 years or 146097
  // days. 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080 and days 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t m = month;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

void WebMeasurement::setRecords(DataRecords&& all) {
  records = std::move(all);
  // Taken from records, as all has been moved from by now.
  names = gatewayMeasurementFrom(records.configuration.measurement.measurementName,
                                 records.configuration.channels);
  sampleSeconds.clear();
  sampleSeconds.reserve(records.samples.size());
  for (const SampleRecord& s : records.samples) sampleSeconds.push_back(httpStampSeconds(s.stationStamp));
  loaded = true;
  ++generation;
}

void WebMeasurement::addRecords(const DataRecords& more, bool configurationChanged) {
  if (configurationChanged) {
    records.configuration = more.configuration;
    names = gatewayMeasurementFrom(records.configuration.measurement.measurementName,
                                   records.configuration.channels);
  }
  // Both vectors grow together: an index means the same sample in each.
  for (const SampleRecord& s : more.samples) {
    records.samples.push_back(s);
    sampleSeconds.push_back(httpStampSeconds(s.stationStamp));
  }
  records.notes.insert(records.notes.end(), more.notes.begin(), more.notes.end());
  records.calibrationEvents.insert(records.calibrationEvents.end(), more.calibrationEvents.begin(),
                                   more.calibrationEvents.end());
  records.wholeLength = more.wholeLength;
  records.partBlockBytes = more.partBlockBytes;
}
