#pragma once
#include <vector>

class TForm;

// The image windows in table order. Image windows come with their own unit;
// until then there are none.
std::vector<TForm*> ImageFormList();
