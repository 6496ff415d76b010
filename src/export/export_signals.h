#pragma once
// The end of a followed export: SIGTERM or SIGINT ask for it, and the
// export stops after the batch in hand.

/// Catches SIGTERM and SIGINT from now on (and ignores SIGPIPE, so that a
/// closed standard output is a write error, not a silent end).
void exportCatchStopSignals();
bool exportStopRequested();
