/*
 * Raises the error for a TBitReader read beyond its data.
 */
#include "bit_stream.h"

#include "g2_exception.h"

namespace g2 {

void TBitReader::ReadPastEnd() { throw EG2Error("Read error."); }

}  // namespace g2
