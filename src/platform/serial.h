#pragma once
// Serial ports COM1..COM4 mapped to host devices (USB adapters, /dev/ttyS*,
// pseudo-terminals) or to an in-process link, at 9600 baud, 8N1, no flow
// control, modem lines low. Every wait is bounded.

#include <cstdint>

/// The far end of an in-process link (tests): the station model.
struct SerialPeer {
  virtual ~SerialPeer() = default;
  /// A byte from the program to the peer.
  virtual void receiveFromProgram(uint8_t byte) = 0;
  /// The next byte from the peer to the program, if one is ready within
  /// waited_ms of link time; false when the line stays silent.
  virtual bool sendToProgram(uint8_t& byte) = 0;
};

/// Maps COM n (1..4) to a host device path; nullptr unmaps it.
void serialMapDevice(int port, const char* hostDevice);
/// Maps COM n to an in-process peer (not owned); nullptr unmaps it.
void serialMapPeer(int port, SerialPeer* peer);
/// Mapped and, for a host device, the device exists.
bool serialPresent(int port);

/// Opens the port (closing one that is open); false when it cannot be used.
bool serialOpen(int port);
void serialClose();
bool serialIsOpen();
/// Sends one byte, waiting at most timeout_ms for the line; false on failure
/// (time-out, device gone).
bool serialWrite(uint8_t byte, uint32_t timeout_ms);
/// Receives one byte, waiting at most timeout_ms; false when none came or the
/// device went away.
bool serialRead(uint8_t& byte, uint32_t timeout_ms);
/// Discards bytes already received.
void serialDiscardInput();
