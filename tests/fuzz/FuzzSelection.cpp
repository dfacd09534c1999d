// Any bytes given to the Focus selection decoder give a selection or a DecodingError; a
// decoded selection encodes and decodes back to itself.
#include "OrvaneCore/FocusBridge.hpp"
#include "OrvaneCore/StrictJson.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    orvane::FocusBridge::Selection selection;
    try {
        selection = orvane::FocusBridge::decodeSelection(text);
    } catch (const orvane::DecodingError&) {
        return 0;
    }
    if (orvane::FocusBridge::decodeSelection(orvane::FocusBridge::encodeSelection(selection)) !=
        selection) {
        std::abort();
    }
    return 0;
}
