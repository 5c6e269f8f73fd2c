#include "vterm_harness.h"
