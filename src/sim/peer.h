#pragma once
// The simulated station on an in-process link: the serial service hands it
// the program's bytes and takes its replies without any real I/O, at the time
// of the platform clock (virtual in tests).

#include <cstdint>

#include "platform/serial.h"
#include "sim/wire.h"

struct StationPeer : SerialPeer {
  StationModel model;
  StationWire wire{&model};
  int64_t timeBase_ms = 0;  // model time = timeBase_ms + clockNowMs()
  bool lineDown = false;    // set once the wire asked to disconnect

  StationPeer();
  int64_t now() const;
  void receiveFromProgram(uint8_t byte) override;
  bool sendToProgram(uint8_t& byte) override;
};
