#include "resources/cursors.h"

#include <cstring>
#include <vector>

// ' ' transparent, '#' black, '-' white.
namespace {

struct Layer {
    int x, y;
    std::vector<const char*> rows;
};

struct CursorDef {
    const wchar_t* name;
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

const Layer kPlus{14, 12, {
    "  ---  ",
    "  -#-  ",
    "---#---",
    "-#####-",
    "---#---",
    "  -#-  ",
    "  ---  ",
}};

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

const CursorDef kCursors[] = {
    {L"CROSS", 7, 6, {kCross}},
    {L"CROSSPLU", 7, 6, {kCross, kPlus}},
    {L"CROSSMIN", 7, 6, {kCross, kMinus}},
    {L"CROSSOK", 7, 6, {kCross, kOk}},
    {L"FILL", 2, 13, {{0, 0, {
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
    {L"HAND", 5, 0, {{0, 0, {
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
    {L"MHAND", 7, 7, {{0, 0, {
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
    {L"ROTATE", 7, 7, {{0, 0, {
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
    {L"SPRAY", 0, 0, {{0, 0, {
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
    {L"AIRBRUSH", 0, 0, {{0, 0, {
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
    {L"WAND", 3, 3, {kWand}},
    {L"WANDPLU", 3, 3, {kWand, kPlus}},
    {L"WANDMIN", 3, 3, {kWand, kMinus}},
    {L"PIPETTE", 0, 15, {{0, 0, {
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
    {L"OPENHAND", 8, 8, {{0, 0, {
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
    {L"CLOSHAND", 8, 8, {{0, 0, {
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

const CursorDef* Find(const std::wstring& name) {
    for (const CursorDef& c : kCursors)
        if (name == c.name) return &c;
    return nullptr;
}
}  // namespace

const ProgramCursor ProgramCursors[16] = {
    {-59, L"CROSS"}, {-58, L"CROSSPLU"}, {-57, L"CROSSMIN"}, {-56, L"CROSSOK"},
    {-55, L"FILL"},  {-54, L"HAND"},     {-53, L"MHAND"},    {-52, L"ROTATE"},
    {-51, L"SPRAY"}, {-50, L"AIRBRUSH"}, {-49, L"WAND"},     {-48, L"WANDPLU"},
    {-47, L"WANDMIN"}, {-46, L"PIPETTE"}, {-45, L"OPENHAND"}, {-44, L"CLOSHAND"}};

std::wstring CursorPicture(const std::wstring& name, int* hotX, int* hotY) {
    const CursorDef* def = Find(name);
    if (!def) return {};
    std::wstring pic(32 * 32, L' ');
    for (const Layer& layer : def->layers)
        for (size_t row = 0; row < layer.rows.size(); ++row) {
            const char* line = layer.rows[row];
            for (size_t col = 0; line[col]; ++col) {
                int x = layer.x + int(col), y = layer.y + int(row);
                if (x < 32 && y < 32 && line[col] != ' ') pic[size_t(y) * 32 + size_t(x)] = wchar_t(line[col]);
            }
        }
    if (hotX) *hotX = def->hotX;
    if (hotY) *hotY = def->hotY;
    return pic;
}

HCURSOR LoadProgramCursor(const std::wstring& name) {
    int hx = 0, hy = 0;
    std::wstring pic = CursorPicture(name, &hx, &hy);
    if (pic.empty()) return nullptr;
    int cw = GetSystemMetrics(SM_CXCURSOR), ch = GetSystemMetrics(SM_CYCURSOR);
    if (cw < 32 || ch < 32) cw = ch = 32;
    int rowBytes = cw / 8;
    std::vector<BYTE> andMask(size_t(rowBytes) * size_t(ch), 0xFF), xorMask(size_t(rowBytes) * size_t(ch), 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            wchar_t c = pic[size_t(y) * 32 + size_t(x)];
            if (c == L' ') continue;
            BYTE bit = BYTE(0x80 >> (x & 7));
            size_t at = size_t(y) * size_t(rowBytes) + size_t(x / 8);
            andMask[at] &= BYTE(~bit);
            if (c == L'-') xorMask[at] |= bit;
        }
    return CreateCursor(GetModuleHandleW(nullptr), hx, hy, cw, ch, andMask.data(), xorMask.data());
}
