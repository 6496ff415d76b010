/*
 * Joins the station model and its wire to the in-process link: the program's bytes go to the
 * wire's parser, and queued reply bytes go back one per call, until the line goes down.
 */
#include "sim/peer.h"

#include "platform/clock.h"
#include "sim/calendar.h"

StationPeer::StationPeer() {
  // A calendar time that the tests can rely on: 1 March 2024, 12:00:00.
  timeBase_ms = calendarToMs({2024, 3, 1, 12, 0, 0}) - static_cast<int64_t>(clockNowMs());
  model.reset(now(), now());
}

int64_t StationPeer::now() const {
  return timeBase_ms + static_cast<int64_t>(clockNowMs());
}

void StationPeer::receiveFromProgram(uint8_t byte) {
  if (lineDown) return;
  wire.receive(byte, now());
}

bool StationPeer::sendToProgram(uint8_t& byte) {
  if (lineDown || wire.output.empty()) return false;
  byte = wire.output.front();
  wire.output.pop_front();
  // Checked only once the queue is empty, so the last reply still arrives whole.
  if (wire.output.empty() && wire.disconnectDue) lineDown = true;
  return true;
}
