/*
 * Prints the name and build version, then reports success.
 */
#include "OrvaneCore/BuildInfo.hpp"

#include <iostream>

int main() {
    std::cout << "Orvane " << orvane::build::version << '\n';
    return 0;
}
