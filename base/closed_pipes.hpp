#pragma once

namespace rurored::closed_pipes {

// From here on a write to a pipe or socket whose reader has gone fails with EPIPE instead of
// ending the process. The signal is caught by a handler that does nothing rather than ignored:
// an ignored signal stays ignored in every program this process starts (a browser, pkexec and
// the package tool's scripts), a caught one is back to its default there.
void survive();

}  // namespace rurored::closed_pipes
