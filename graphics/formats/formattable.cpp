// The library's formats, one object each, in the order the registry lists
// them: FRM, PCX, IFF, BMP, JPEG, PNG, WMF, EMF, ICO, AVI, GIF, TGA. Each
// object appends itself to the list when it is made, so this order is the
// list's order. A codec joins with its include and one line in its place.
#include "bmp.h"
#include "frm.h"
#include "gfxfile.h"
#include "gif.h"
#include "jpeg.h"
#include "lbm.h"
#include "pcx.h"
#include "pngfile.h"
#include "tga.h"
#ifdef _WIN32
#include "wmf.h"
#endif

void BuildFormatTable() {
    static FRMFile frm;
    static PCXFile pcx;
    static LBMFile lbm;
    static BMPFile bmp;
    static JPGFile jpeg;
    static PNGFile png;
#ifdef _WIN32
    static WMFFile wmf("Windows Metafile", "*.WMF", false);
    static WMFFile emf("Enhanced Metafile", "*.EMF", true);
    static ICOFile ico;
    static AVIFile avi;
#endif
    static GIFFile gif;
    static TGAFile tga;
}
