// Any bytes given to the user-defaults decoder give an object or none, never an exception; an
// object written back decodes to itself, and the typed readers give their fallbacks.
#include "OrvaneCore/UserDefaults.hpp"
#include "Platform/Linux/FileDefaultsStore.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto object = orvane::FileDefaultsStore::decode(text);
    if (!object) {
        return 0;
    }
    if (!object->is_object() || orvane::FileDefaultsStore::decode(object->dump(4)) != object) {
        std::abort();
    }
    orvane::MemoryDefaultsStore store;
    for (const auto& [key, value] : object->items()) {
        store.setValue(key, value);
    }
    orvane::defaults::displayNames(store);
    orvane::defaults::displayIdentities(store);
    orvane::defaults::disconnectedDisplayUUIDs(store);
    orvane::defaults::hasSeenSettings(store);
    return 0;
}
