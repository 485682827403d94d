#include "image_forms.h"

std::vector<TForm*> ImageFormList() { return {}; }
