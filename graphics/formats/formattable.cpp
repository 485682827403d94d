// The library's formats, one object each, in the order the registry lists
// them: FRM, PCX, IFF, BMP, JPEG, PNG, WMF, EMF, ICO, AVI, GIF, TGA. Each
// object appends itself to the list when it is made, so this order is the
// list's order. A codec joins with its include and one line in its place.
#include "gfxfile.h"

void BuildFormatTable() {
}
