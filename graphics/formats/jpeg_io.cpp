/*
 * Raises the codec's two errors outside the inline readers.
 */
#include "jpeg_io.h"

namespace jpeg {

void ThrowInvalid() { throw InvalidImage(); }
void ThrowReadError() { throw ReadError(); }

}  // namespace jpeg
