# The test draws the codes it shows the camera with libqrencode.
target_link_libraries(${TEST_TARGET} PRIVATE PkgConfig::QRENCODE)

# The camera tests start and stop capture threads of the media backend (GStreamer over GLib).
# At exit, GCC 12's leak checker crashes in its own tracer ("Tracer caught signal 11") while it
# scans the dynamic thread-local storage that backend leaves behind on Debian 12's glibc. For
# these tests only, thread-local storage is not scanned, and what GLib keeps there alone is not
# reported. Every other check of the sanitizers stays on.
list(APPEND TEST_PROPERTIES ENVIRONMENT_MODIFICATION
    "LSAN_OPTIONS=set:use_tls=0:suppressions=${CMAKE_CURRENT_LIST_DIR}/TestQRCamera.lsan")
