// The component table and its companions, filled by the component scan.
#include "comp_table.h"

std::array<QXCDSTR, MaxComponents> CompTable;
int CompCount = 0;
int CurComponent = 0;
std::vector<std::string> EffectGroups;
std::string DescText;
