/*
 * Hands out a single static set; a reset assigns defaults in place, so pointers to its values stay
 * valid.
 */
#include "dialog/page_process_values.h"

namespace belumira {

PageProcessValues& PageValues() {
  static PageProcessValues values;
  return values;
}

void ResetPageValues() { PageValues() = PageProcessValues{}; }

}  // namespace belumira
