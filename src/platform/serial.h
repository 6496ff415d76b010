#pragma once
// Serial ports COM1..COM4 mapped to host devices (USB adapters, /dev/ttyS*,
// pseudo-terminals) or to an in-process link, at 9600 baud, 8N1, no flow
// control, modem lines low. Every wait is bounded.

#include <cstddef>
#include <cstdint>
#include <string>

/// The far end of an in-process link (tests): the station model. Both calls
/// are synchronous: a peer that has a whole request answers it before
/// receiveFromProgram returns, so the reply is ready for the next read
/// without any time passing. A silent peer costs the reader its time-out in
/// link time (virtual time under the virtual clock).
struct SerialPeer {
  virtual ~SerialPeer() = default;
  /// A byte from the program to the peer.
  virtual void receiveFromProgram(uint8_t byte) = 0;
  /// The next byte from the peer to the program, if one is ready; false when
  /// the line stays silent.
  virtual bool sendToProgram(uint8_t& byte) = 0;
};

/// Maps COM n (1..4) to a host device path; nullptr unmaps it. The path may
/// be a symbolic link (it is resolved on every open).
void serialMapDevice(int port, const char* hostDevice);
/// Maps COM n to an in-process peer (not owned); nullptr unmaps it.
void serialMapPeer(int port, SerialPeer* peer);
/// Mapped and, for a host device, the device exists.
bool serialPresent(int port);

/// Opens the port (closing one that is open); false when it cannot be used,
/// with the reason on stderr and in serialLastError. A host device is opened
/// exclusively (a lock on the device that every instance of this program
/// takes, and TIOCEXCL against other programs on real serial devices), set
/// to raw 9600 baud 8N1 without flow control, the settings are read back and
/// checked, DTR and RTS are dropped and stale input is discarded.
bool serialOpen(int port);
/// Why the last serialOpen or serialCheckDevice failed ("in use by another
/// program", "Permission denied ...").
const char* serialLastError();
/// What kind of failure the last serialOpen or serialCheckDevice met.
enum SerialFailure {
  SERIAL_FAILED_OTHER,
  SERIAL_FAILED_MISSING,  // no such device
  SERIAL_FAILED_BUSY,     // another program holds it
  SERIAL_FAILED_DENIED,   // no permission
};
SerialFailure serialLastFailure();
/// The host device mapped to COM port (1..4), "" for none or a peer.
const char* serialMappedDevice(int port);
/// Opens and closes a host device as serialOpen would, without mapping it;
/// false with the reason in serialLastError.
bool serialCheckDevice(const char* hostDevice);
void serialClose();
bool serialIsOpen();
/// Sends one byte, waiting at most timeout_ms for the line; false on failure
/// (time-out, device gone). A device that went away is reopened through its
/// mapped path on the next write.
bool serialWrite(uint8_t byte, uint32_t timeout_ms);
/// Sends count bytes in as few host writes as the line allows (one for a
/// frame); false as serialWrite when the line takes nothing for timeout_ms.
bool serialWriteBytes(const uint8_t* bytes, size_t count, uint32_t timeout_ms);
/// Receives one byte, waiting at most timeout_ms; false when none came or the
/// device went away.
bool serialRead(uint8_t& byte, uint32_t timeout_ms);
/// Discards bytes already received; one non-blocking read when none wait.
void serialDiscardInput();

/// The link that a running kvor-station keeps to its pseudo-terminal:
/// "$XDG_RUNTIME_DIR/kvor/station", or "/tmp/kvor-<uid>/station" when
/// XDG_RUNTIME_DIR is unset or empty. The host maps COM1 to it by default.
const char* serialDefaultStationLink();
