// Portable half of the window and control layer.
#include "platform/Ui.h"

namespace ui {

uint32_t GradientStripColour(uint32_t first, uint32_t second, int i, int n) {
  if (n <= 0) return first;
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int64_t c1 = (first >> shift) & 0xFF;
    const int64_t c2 = (second >> shift) & 0xFF;
    // C++ integer division truncates toward zero, as the rule asks.
    const int64_t channel = c1 + (int64_t(i) * (c2 - c1)) / n;
    result |= uint32_t(channel & 0xFF) << shift;
  }
  return result;
}

}  // namespace ui
