#pragma once

// glibc's <unistd.h> declares a function ::daemon, which clashes with the engine's namespace of
// the same name. Including <unistd.h> here first, with that one name renamed, keeps the
// function out of the way; the include guard makes every later inclusion a no-op.
// Every header that opens namespace daemon includes this file before anything else.
#define daemon libc_daemon_function
#include <unistd.h>
#undef daemon
