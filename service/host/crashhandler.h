#pragma once

namespace zentrana {

// Last-chance handlers: whatever kills the process leaves its reason and call stack in the log.
//
// - std::set_terminate: writes "Fatal error: " followed by the what() of the exception being
//   handled (or "unknown exception") and the call stack straight to the open service log file
//   (CurrentLogFileDescriptor) and to stderr, then aborts. Lines queued before are
//   flushed first, waiting at most half a second.
// - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: writes "Fatal signal N" and the call stack to the
//   same two places with async-signal-safe calls only, then raises the signal again with its
//   default action (SA_RESETHAND), so that the process still dies of it. The handler runs on an
//   alternate signal stack of the installing thread, so a stack overflow there is reported too.
//
// Call once, early, on the main thread. Installing again is harmless.
void InstallCrashHandler();

// Gives the calling thread an alternate signal stack of its own (a thread-lifetime buffer), so
// that a stack overflow on that thread still reaches the fatal-signal handler.
void InstallAlternateSignalStack();

}  // namespace zentrana
