#pragma once
// A test seam in the file layer that models a power cut. While it tracks,
// every change that the DOS file service and the safe replace make on the
// host is remembered with what a sync made durable; at the cut each file
// falls back to what it held at its last sync, a name that was created,
// renamed or removed without a sync of its directory afterwards is put back
// as it was, and from then on every file operation fails as on a dead disk
// (nothing more reaches the files). What existed when tracking began counts
// as on the disk.

#include <cstdint>

/// Starts tracking; forgets any earlier cut.
void powerCutStart();
/// Stops tracking: the disk works again (a restart after the cut).
void powerCutStop();
/// The cut happens at the n-th file change from now (1 = the next), before
/// that change reaches the host; 0 disarms.
void powerCutArm(uint32_t changes);
/// Cuts the power now.
void powerCutNow();
bool powerCutHappened();
/// File changes counted since powerCutStart (to choose cut points).
uint32_t powerCutChanges();
/// Told once, at the moment of the cut (a test stops the station link there).
void powerCutSetListener(void (*listener)());
/// Told of every file change before it reaches the host, with its number
/// from 1, tracking or not (a test ends its process there to model a kill).
void fileChangeSetWatcher(void (*watcher)(uint32_t change));

/// Called by the file layer before each change; nonzero: the change must not
/// happen and fails with that errno value (the disk is gone).
int powerCutGate();
/// Called by the file layer before it changes a path (first sight records what
/// is on the disk) and after it has created, synced, renamed or removed one.
void powerCutTouch(const char* hostPath);
void powerCutCreated(const char* hostPath);
void powerCutSynced(const char* hostPath);
void powerCutRenamed(const char* fromHostPath, const char* toHostPath);
void powerCutRemoved(const char* hostPath);
void powerCutDirectorySynced(const char* hostDirectory);
