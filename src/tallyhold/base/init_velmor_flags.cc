/*
 * Defines two start-up flags: the root directory to change to, and whether initialization logs no
 * message.
 */
#include <string>

#include "absl/flags/flag.h"

ABSL_FLAG(std::string, chroot, "",
          "If the process runs as root, it changes its root directory to this one. \"env\" takes "
          "the directory from the environment variable CHROOT instead, and erases that variable.");
ABSL_FLAG(bool, silent_init, false, "No log message on initialization");
