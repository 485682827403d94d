/*
 * Draws cursors from text pictures and turns them into Windows cursor handles. A table entry joins
 * a name, a hot spot and one or more layers, so that variants such as a cross with a plus share
 * the cross's pixels. CursorPicture finds the entry and paints its layers onto a 32 x 32 character
 * grid; LoadProgramCursor converts that grid into the two bit masks CreateCursor wants.
 * ProgramCursors pairs the same names with cursor numbers, so a renamed cursor has to change in
 * both tables.
 */
#include "resources/cursors.h"

#include <cstring>
#include <vector>

// ' ' transparent, '#' black, '-' white.
namespace {

// Character (col, row) of rows lands at (x + col, y + row) of the 32 x 32 grid. Offsets must not
// be negative: painting clips only at the right and lower edges.
struct Layer {
    int x, y;
    std::vector<const char*> rows;
};

struct CursorDef {
    const char* name;
    // Counted from the grid's top left corner: CROSS uses 7, 6, the open middle of its 15 x 13
    // picture.
    int hotX, hotY;
    std::vector<Layer> layers;
};

const Layer kCross{0, 0, {
    "      -#-      ",
    "      -#-      ",
    "      -#-      ",
    "      -#-      ",
    "      -#-      ",
    "-----  -  -----",
    "######   ######",
    "-----  -  -----",
    "      -#-      ",
    "      -#-      ",
    "      -#-      ",
    "      -#-      ",
    "      -#-      ",
}};

// Fills columns 14 to 20 and rows 12 to 18, clear of the ink of both the cross and the wand.
const Layer kPlus{14, 12, {
    "  ---  ",
    "  -#-  ",
    "---#---",
    "-#####-",
    "---#---",
    "  -#-  ",
    "  ---  ",
}};

// Starts two rows lower than kPlus, which puts its bar on row 15, the same as the bar of the plus.
const Layer kMinus{14, 14, {
    "-------",
    "-#####-",
    "-------",
}};

const Layer kOk{13, 12, {
    "      --",
    "     -#-",
    "-   -#- ",
    "#- -#-  ",
    "-#-#-   ",
    " -#-    ",
    "  -     ",
}};

const Layer kWand{0, 0, {
    "  -  -         ",
    " -#--#-        ",
    "  -##-         ",
    " -####-        ",
    "  -##-         ",
    " -#--#-        ",
    "  -  -##       ",
    "      -###     ",
    "       -###    ",
    "        -###   ",
    "         -###  ",
    "          -### ",
    "           -## ",
    "            -  ",
}};

// The entries copy the layers above, which must therefore stay defined before this table: globals
// of one file are built from top to bottom.
const CursorDef kCursors[] = {
    {"CROSS", 7, 6, {kCross}},
    {"CROSSPLU", 7, 6, {kCross, kPlus}},
    {"CROSSMIN", 7, 6, {kCross, kMinus}},
    {"CROSSOK", 7, 6, {kCross, kOk}},
    {"FILL", 2, 13, {{0, 0, {
        "     ##         ",
        "    #--#        ",
        "    #--##       ",
        "    #-#--#      ",
        "   #--#---#     ",
        "  #---#----#    ",
        " #----#-----#   ",
        "#-----#------#  ",
        "#-----------#-# ",
        " #---------#--# ",
        "  #-------#---# ",
        "   #-----#----# ",
        "    #---#-----# ",
        "     #-#      # ",
        "      #         ",
    }}}},
    {"HAND", 5, 0, {{0, 0, {
        "    ##          ",
        "   #--#         ",
        "   #--#         ",
        "   #--#         ",
        "   #--###       ",
        "   #--#--###    ",
        "   #--#--#--##  ",
        "## #--#--#--#-# ",
        "#-##--------#-# ",
        "#--#----------# ",
        " #------------# ",
        "  #-----------# ",
        "  #----------#  ",
        "   #---------#  ",
        "    #-------#   ",
        "    #########   ",
    }}}},
    {"MHAND", 7, 7, {{0, 0, {
        "       #        ",
        "      #-#       ",
        "     #---#      ",
        "    ###-###     ",
        "  #   #-#   #   ",
        " ##   #-#   ##  ",
        "#-######-#####-#",
        "#---------------",
        "#-######-#####-#",
        " ##   #-#   ##  ",
        "  #   #-#   #   ",
        "    ###-###     ",
        "     #---#      ",
        "      #-#       ",
        "       #        ",
    }}}},
    {"ROTATE", 7, 7, {{0, 0, {
        "     #####      ",
        "   ##-----##  # ",
        "  #--#####--##-#",
        " #-##     ##---#",
        " #-#       #---#",
        "#-#       #----#",
        "#-#        #####",
        "#-#             ",
        "#-#           # ",
        " #-#         #-#",
        " #-##       ##-#",
        "  #--#######--# ",
        "   ##-------##  ",
        "     #######    ",
    }}}},
    {"SPRAY", 0, 0, {{0, 0, {
        "# #             ",
        " # #            ",
        "# # ##          ",
        " #  #-#         ",
        "     ####       ",
        "     #--#       ",
        "    #----#      ",
        "    #----#      ",
        "    #-##-#      ",
        "    #-##-#      ",
        "    #----#      ",
        "    #----#      ",
        "    #----#      ",
        "    ######      ",
    }}}},
    {"AIRBRUSH", 0, 0, {{0, 0, {
        "#               ",
        " ##             ",
        " #-##           ",
        "  #--##         ",
        "  #----##       ",
        "   #-----#      ",
        "    #-----#     ",
        "     #-----#    ",
        "      #---#-#   ",
        "       #-#---#  ",
        "        #-----# ",
        "         #---#  ",
        "          ###   ",
    }}}},
    {"WAND", 3, 3, {kWand}},
    {"WANDPLU", 3, 3, {kWand, kPlus}},
    {"WANDMIN", 3, 3, {kWand, kMinus}},
    {"PIPETTE", 0, 15, {{0, 0, {
        "            ### ",
        "           #---#",
        "          #----#",
        "        ###---# ",
        "        #-#--#  ",
        "       #---##   ",
        "      #---#-#   ",
        "     #---#  #   ",
        "    #---#       ",
        "   #---#        ",
        "  #---#         ",
        "  #--#          ",
        " #-##           ",
        " ##             ",
        "#               ",
        "#               ",
    }}}},
    {"OPENHAND", 8, 8, {{0, 0, {
        "      ##        ",
        "   ## #-###     ",
        "  #--##-#--#    ",
        "  #--##-#--# #  ",
        "   #--#-#--##-# ",
        "   #--#-#--#--# ",
        " ## #-------#-# ",
        "#--##---------# ",
        "#---#--------#  ",
        " #-----------#  ",
        "  #----------#  ",
        "  #---------#   ",
        "   #--------#   ",
        "    #------#    ",
        "     ######     ",
    }}}},
    {"CLOSHAND", 8, 8, {{0, 0, {
        "                ",
        "                ",
        "    ## ## ##    ",
        "   #--#--#--##  ",
        "   #--------#-# ",
        "    #---------# ",
        "   ##---------# ",
        "  #-#--------#  ",
        "  #----------#  ",
        "   #---------#  ",
        "   #--------#   ",
        "    #-------#   ",
        "     #######    ",
    }}}},
};

// Compares names exactly, case included. The pointer leads into the static table, so nobody frees
// it.
const CursorDef* Find(const std::string& name) {
    for (const CursorDef& c : kCursors)
        if (name == c.name) return &c;
    return nullptr;
}
}  // namespace

// Each name needs an entry in kCursors, or LoadProgramCursor returns null for it. The numbers rise
// by one from -59 to -44.
const ProgramCursor ProgramCursors[16] = {
    {-59, "CROSS"}, {-58, "CROSSPLU"}, {-57, "CROSSMIN"}, {-56, "CROSSOK"},
    {-55, "FILL"},  {-54, "HAND"},     {-53, "MHAND"},    {-52, "ROTATE"},
    {-51, "SPRAY"}, {-50, "AIRBRUSH"}, {-49, "WAND"},     {-48, "WANDPLU"},
    {-47, "WANDMIN"}, {-46, "PIPETTE"}, {-45, "OPENHAND"}, {-44, "CLOSHAND"}};

std::string CursorPicture(const std::string& name, int* hotX, int* hotY) {
    const CursorDef* def = Find(name);
    // An unknown name leaves *hotX and *hotY as they were.
    if (!def) return {};
    std::string pic(32 * 32, ' ');
    for (const Layer& layer : def->layers)
        for (size_t row = 0; row < layer.rows.size(); ++row) {
            const char* line = layer.rows[row];
            // The terminating zero ends a row, so rows may differ in length; what they lack stays
            // transparent.
            for (size_t col = 0; line[col]; ++col) {
                int x = layer.x + int(col), y = layer.y + int(row);
                // Spaces are skipped so that a lower layer shows through; other characters replace
                // what is there. The centre of kPlus (col 3, row 3) goes to x = 17, y = 15, index
                // 15 * 32 + 17 = 497.
                if (x < 32 && y < 32 && line[col] != ' ') pic[size_t(y) * 32 + size_t(x)] = line[col];
            }
        }
    if (hotX) *hotX = def->hotX;
    if (hotY) *hotY = def->hotY;
    return pic;
}

// The handle comes from CreateCursor, so whoever ends up owning it releases it with DestroyCursor.
// Null means an unknown name or a failed CreateCursor.
HCURSOR LoadProgramCursor(const std::string& name) {
    int hx = 0, hy = 0;
    std::string pic = CursorPicture(name, &hx, &hy);
    if (pic.empty()) return nullptr;
    int cw = GetSystemMetrics(SM_CXCURSOR), ch = GetSystemMetrics(SM_CYCURSOR);
    // The loops below write 32 x 32 pixels, so the masks may not be smaller. On a larger system
    // size the picture keeps its scale in the top left corner, and the hot spot needs no change.
    if (cw < 32 || ch < 32) cw = ch = 32;
    int rowBytes = cw / 8;
    // AND 1 with XOR 0 leaves the screen as it is, so the masks start out fully transparent,
    // including the part beyond the 32 x 32 picture.
    std::vector<BYTE> andMask(size_t(rowBytes) * size_t(ch), 0xFF), xorMask(size_t(rowBytes) * size_t(ch), 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            char c = pic[size_t(y) * 32 + size_t(x)];
            if (c == ' ') continue;
            // The leftmost pixel is the highest bit of its byte. With cw = 32, pixel x = 17, y =
            // 15 is bit 0x40 of byte 15 * 4 + 2 = 62.
            BYTE bit = BYTE(0x80 >> (x & 7));
            size_t at = size_t(y) * size_t(rowBytes) + size_t(x / 8);
            // Clearing the AND bit makes the pixel opaque: black while its XOR bit is 0, white
            // once that is 1.
            andMask[at] &= BYTE(~bit);
            if (c == '-') xorMask[at] |= bit;
        }
    return CreateCursor(GetModuleHandleW(nullptr), hx, hy, cw, ch, andMask.data(), xorMask.data());
}
