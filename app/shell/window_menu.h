#pragma once
#include <string>

class UDBuffer;

// "[ 1] name" for the first window (index 0); the tenth and later have no
// blank before their number.
std::string WindowMenuCaption(int index, const UDBuffer& document);
