#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The RandR state of one X screen as plain values, read once per enumeration or per switch.
// Everything that decides something about outputs (identity, names, the switch plan) works on
// these values, so it is tested without an X server.
namespace orvane::randr {

// An X resource ID (output, CRTC or mode). 0 is None.
using Xid = std::uint32_t;

// Rotation bits as RandR defines them.
inline constexpr std::uint16_t rotate0 = 1;
inline constexpr std::uint16_t rotate90 = 2;
inline constexpr std::uint16_t rotate180 = 4;
inline constexpr std::uint16_t rotate270 = 8;

struct Mode {
    Xid id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Vertical refresh in millihertz, from the mode's timings.
    std::int64_t refreshMilliHz = 0;
    friend bool operator==(const Mode&, const Mode&) = default;
};

struct Crtc {
    Xid id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The area it covers on the screen (rotation applied), 0 when it is off.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Xid mode = 0;
    std::uint16_t rotation = rotate0;
    // Rotations and reflections it supports.
    std::uint16_t rotations = rotate0;
    std::vector<Xid> outputs;
    bool lit() const { return mode != 0 && !outputs.empty(); }
    friend bool operator==(const Crtc&, const Crtc&) = default;
};

struct Output {
    Xid id = 0;
    // The connector name, e.g. "DP-1" or "eDP-1".
    std::string name;
    bool connected = false;
    Xid crtc = 0;
    std::vector<Xid> crtcs;
    // Modes in the server's order; the first `preferredCount` are the preferred ones.
    std::vector<Xid> modes;
    int preferredCount = 0;
    // The EDID property's bytes, when the output has one.
    std::optional<std::vector<std::uint8_t>> edid;
    // The ConnectorType property's atom name ("Panel", "DisplayPort", …), empty when unset.
    std::string connectorType;
    friend bool operator==(const Output&, const Output&) = default;
};

// A mode's vertical refresh in millihertz from its timings; 0 when they are incomplete.
std::int64_t refreshMilliHz(std::uint64_t dotClock, std::uint32_t hTotal, std::uint32_t vTotal,
                            bool doubleScan, bool interlace);

struct ScreenSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mmWidth = 0;
    std::uint32_t mmHeight = 0;
    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

struct Snapshot {
    ScreenSize screen;
    std::uint32_t minWidth = 0;
    std::uint32_t minHeight = 0;
    std::uint32_t maxWidth = 32767;
    std::uint32_t maxHeight = 32767;
    std::vector<Mode> modes;
    std::vector<Crtc> crtcs;
    std::vector<Output> outputs;
    Xid primary = 0;
    // Not read from the server: the connectors of outputs Orvane switched off and keeps a place
    // for (see RememberedPlaces), set by whoever reads the snapshot before reading it.
    std::set<std::string> switchedOff;

    const Output* output(Xid id) const;
    const Crtc* crtc(Xid id) const;
    const Mode* mode(Xid id) const;
};

// The name and UUID under which Orvane lists an output.
struct OutputIdentity {
    std::string uuid;
    std::string name;
    friend bool operator==(const OutputIdentity&, const OutputIdentity&) = default;
};

// Identities of all listed outputs (isListed), by the rule every display server's adapter
// shares (monitor_identity::uuids):
//
// The UUID is name-based (SHA-1, in Orvane's own namespace) on the EDID's maker, product,
// binary serial and serial text. The connector name is mixed in when the EDID cannot identify
// the monitor by itself: no readable EDID, or neither a serial text nor a real binary serial
// (0 and fillers such as 0x01010101 are none, see Edid::hasSerial). So a monitor keeps its UUID
// when others come and go. The one exception: two connected outputs that report the same EDID
// identity in spite of a real serial (cloned EDIDs) are told apart by their connectors while
// both are there; the display manager keeps a switched-off one under the UUID it was recorded
// with until it is back on, and its place is found by its connector (findPlace).
// The name is the EDID's monitor name, else the connector name.
std::map<Xid, OutputIdentity> identify(const Snapshot& snapshot);

// Lit: driven by a CRTC with a mode, whatever the connection state says.
bool isActive(const Snapshot& snapshot, Xid output);
// Shown in the display list: connected; or lit although it reads disconnected (a monitor in
// deep sleep, some KVMs and docks, an output the server has not probed since it was lit); or
// dark and disconnected on a connector where Orvane switched an output off (in
// `snapshot.switchedOff`). An output that read disconnected while lit reads so when dark too,
// and would otherwise vanish from the list the moment Orvane switched it off, with no way to
// switch it back on until it reads connected again. Other dark, disconnected outputs are
// nothing the user could switch.
bool isListed(const Snapshot& snapshot, const Output& output);
// Whether a reader needs the EDID and connector type of an output it has just read, before
// it knows its CRTC: what isListed may keep.
inline bool mayBeListed(const Snapshot& snapshot, const Output& output) {
    return output.connected || output.crtc != 0 || snapshot.switchedOff.contains(output.name);
}
// A built-in panel: connector eDP, LVDS or DSI, or ConnectorType "Panel".
bool isBuiltin(const Output& output);
// Lit and showing the same picture as another lit output: on the same CRTC, or on a CRTC with
// exactly the same rectangle.
bool isMirrored(const Snapshot& snapshot, Xid output);

} // namespace orvane::randr
