// Any bytes given to the presets-file decoder give a collection or a DecodingError; a decoded
// collection survives validation (or is refused with PresetError) and writes back to itself.
#include "OrvaneCore/PresetRepository.hpp"
#include "OrvaneCore/StrictJson.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    orvane::PresetCollection collection;
    try {
        collection = orvane::PresetRepository::decode(text);
    } catch (const orvane::DecodingError&) {
        return 0;
    }
    try {
        collection.validate();
    } catch (const orvane::PresetError&) {
    }
    if (orvane::PresetRepository::decode(orvane::PresetRepository::encode(collection)) !=
        collection) {
        std::abort();
    }
    return 0;
}
