/*
 * Prints the program's name and build version, then reports success.
 */
#include "OrvaneCore/BuildInfo.hpp"

#include <iostream>

int main() {
    std::cout << "OrvaneFocus " << orvane::build::version << '\n';
    return 0;
}
