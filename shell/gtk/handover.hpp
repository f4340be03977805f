#pragma once

// GLib hands work from one thread to another under locks of its own, which ThreadSanitizer does
// not see, as GLib is not built with it. These mark such a handover of the object at `at`, so
// that what the sending thread wrote before is known to be seen by the receiving one. Nothing
// in other builds.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace rurored::shell::gtk {

// The sending side, before the object is handed to GLib.
inline void hand_over(void* at) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(at);
#else
  (void)at;
#endif
}

// The receiving side, as GLib gives the object back.
inline void take_over(void* at) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(at);
#else
  (void)at;
#endif
}

}  // namespace rurored::shell::gtk
