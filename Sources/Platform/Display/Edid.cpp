#include "Platform/Display/Edid.hpp"

#include <array>

namespace orvane {
namespace {

constexpr std::array<std::uint8_t, 8> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t blockSize = 128;
constexpr std::size_t firstDescriptor = 54;
constexpr std::size_t descriptorSize = 18;
constexpr std::size_t descriptorCount = 4;

// The 13 text bytes of a display descriptor: ends at a line feed; trailing spaces are padding.
// Bytes outside printable ASCII are shown as '?', so that a corrupt name cannot carry control
// characters into lists and menus.
std::string descriptorText(std::span<const std::uint8_t> text) {
    std::string result;
    for (const std::uint8_t byte : text) {
        if (byte == 0x0A || byte == 0x00) {
            break;
        }
        result.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?');
    }
    while (!result.empty() && result.back() == ' ') {
        result.pop_back();
    }
    const auto first = result.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : result.substr(first);
}

char pnpLetter(unsigned value) {
    // 1..26 are A..Z; anything else is not a letter of a valid code.
    return value >= 1 && value <= 26 ? static_cast<char>('A' + value - 1) : '?';
}

} // namespace

std::optional<Edid> Edid::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 18) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (bytes[i] != header[i]) {
            return std::nullopt;
        }
    }
    Edid edid;
    const unsigned maker = (static_cast<unsigned>(bytes[8]) << 8) | bytes[9];
    edid.manufacturer = {pnpLetter((maker >> 10) & 0x1F), pnpLetter((maker >> 5) & 0x1F),
                         pnpLetter(maker & 0x1F)};
    edid.product = static_cast<std::uint16_t>(bytes[10] | (bytes[11] << 8));
    edid.serialNumber = static_cast<std::uint32_t>(bytes[12]) |
                        (static_cast<std::uint32_t>(bytes[13]) << 8) |
                        (static_cast<std::uint32_t>(bytes[14]) << 16) |
                        (static_cast<std::uint32_t>(bytes[15]) << 24);
    if (bytes.size() >= blockSize) {
        unsigned sum = 0;
        for (std::size_t i = 0; i < blockSize; ++i) {
            sum += bytes[i];
        }
        edid.checksumValid = sum % 256 == 0;
    }
    for (std::size_t d = 0; d < descriptorCount; ++d) {
        const std::size_t at = firstDescriptor + d * descriptorSize;
        if (at + descriptorSize > bytes.size()) {
            break;
        }
        const auto descriptor = bytes.subspan(at, descriptorSize);
        // A display descriptor starts with three zero bytes (a detailed timing never does:
        // its first two bytes are a non-zero pixel clock).
        if (descriptor[0] != 0 || descriptor[1] != 0 || descriptor[2] != 0) {
            continue;
        }
        const auto text = descriptor.subspan(5, 13);
        if (descriptor[3] == 0xFC && edid.monitorName.empty()) {
            edid.monitorName = descriptorText(text);
        } else if (descriptor[3] == 0xFF && edid.serialText.empty()) {
            edid.serialText = descriptorText(text);
        }
    }
    return edid;
}

std::string Edid::identity() const {
    return manufacturer + ':' + std::to_string(product) + ':' + std::to_string(serialNumber) + ':' +
           serialText;
}

bool Edid::hasSerial() const {
    const std::uint32_t lowByte = serialNumber & 0xFF;
    return !serialText.empty() || serialNumber != lowByte * 0x01010101u;
}

} // namespace orvane
