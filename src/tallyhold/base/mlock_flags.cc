/*
 * Defines one flag that keeps the chosen style as plain text, without checking it here.
 */
#include <string>

#include "absl/flags/flag.h"

ABSL_FLAG(std::string, mlock_style, "",
          "Which memory to lock: 'none', 'startup', 'all', 'executable-all', 'executable-hot' or "
          "'executable' (the same as executable-hot). Empty takes a hint from the environment "
          "variable VELMOR_MLOCK_HINT.");
