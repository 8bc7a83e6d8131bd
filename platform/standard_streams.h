// The three standard streams, made sure open before the program opens
// anything.
//
// A program may be started with standard input, output or error closed
// (`<&-`, `>&-`, `2>&-`; on Windows by a parent that gives it no handle for
// one). The system gives the next file opened the lowest free descriptor, so
// the container would become standard input and a temporary standard output,
// and every name printed would land inside an image stored under its final
// name. So each missing stream is first opened on the null device, as careful
// daemons and the core utilities do: what is printed there is discarded.
//
// One interface, one implementation per system (standard_streams_posix.cpp,
// standard_streams_win32.cpp).
#pragma once

#include <string>

namespace rezirod {

// Opens the null device (/dev/null for reading and writing; NUL on Windows,
// for the system's standard handle and for the C runtime's descriptor alike)
// in place of each of the three standard streams that is not open. Called
// first thing by each program, before any other thread exists. False, with
// the device and the system's reason, when the device cannot be opened.
bool EnsureStandardStreams(std::string& reason);

// True when standard error is a terminal (on Windows a console), where a
// line may be rewritten in place; false for a pipe, a file or the null
// device.
bool StandardErrorIsTerminal();

}  // namespace rezirod
