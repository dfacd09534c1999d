// Any bytes given to the Focus catalogue decoder give entries or a DecodingError; decoded
// entries encode and decode back to themselves.
#include "OrvaneCore/FocusBridge.hpp"
#include "OrvaneCore/StrictJson.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<orvane::FocusBridge::Entry> entries;
    try {
        entries = orvane::FocusBridge::decodeEntries(text);
    } catch (const orvane::DecodingError&) {
        return 0;
    }
    if (orvane::FocusBridge::decodeEntries(orvane::FocusBridge::encodeEntries(entries)) !=
        entries) {
        std::abort();
    }
    return 0;
}
