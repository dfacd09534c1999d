#pragma once

#include <string>
#include <vector>

namespace orvane {

// Whether dlopen(`name`) would give a library in which dlsym finds every one of `symbols` (in
// the library itself or in the libraries it needs), told by reading the files, without loading
// anything: for a program that only needs to know whether it could use a library it is not
// going to use now.
//
// The library is looked for as the dynamic loader looks for a program without run paths: a
// name with a slash is a path; otherwise the folders of LD_LIBRARY_PATH, the system's library
// folders and the loader's cache (/etc/ld.so.cache). The libraries it needs are looked for the
// same way (those of the libraries they need only while a symbol is still missing).
bool libraryDefines(const std::string& name, const std::vector<std::string>& symbols);

} // namespace orvane
