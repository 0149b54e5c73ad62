/*
 * Decodes the last received frame into texts, but only when a read reported ready and a sample is
 * due.
 */
#include "decode/due_frame.h"

namespace ql {

bool DecodeDueFrame(CComQV7300& link, int readResult, LcdTexts& texts) {
  if (readResult != RX_READY || !link.SampleDue()) return false;
  return DecodeLcdFrame(
      link.LastFrame(), [&link] { return link.CarrierDetect(); }, texts);
}

}  // namespace ql
