/*
 * Answers questions about a RandR snapshot from its values alone, without asking the X server. The
 * lookups by ID find outputs, CRTCs and modes; isActive builds on them, isListed on isActive, and
 * identify gives names and UUIDs to the listed outputs only. Nothing here changes the snapshot.
 */
#include "Platform/X11/RandrModel.hpp"

#include <cmath>

#include "Platform/Display/Edid.hpp"
#include "Platform/Display/MonitorIdentity.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace orvane::randr {
namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The casts matter: tolower is undefined for a negative char, which a byte above 127 can
        // be.
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

// Null when no output has this ID. The pointer leads into the snapshot's vector and is valid only
// while that is unchanged; the same holds for crtc and mode.
const Output* Snapshot::output(Xid id) const {
    const auto found =
        std::find_if(outputs.begin(), outputs.end(), [id](const Output& o) { return o.id == id; });
    return found == outputs.end() ? nullptr : &*found;
}

const Crtc* Snapshot::crtc(Xid id) const {
    const auto found =
        std::find_if(crtcs.begin(), crtcs.end(), [id](const Crtc& c) { return c.id == id; });
    return found == crtcs.end() ? nullptr : &*found;
}

const Mode* Snapshot::mode(Xid id) const {
    const auto found =
        std::find_if(modes.begin(), modes.end(), [id](const Mode& m) { return m.id == id; });
    return found == modes.end() ? nullptr : &*found;
}

std::map<Xid, OutputIdentity> identify(const Snapshot& snapshot) {
    std::vector<Xid> ids;
    std::vector<monitor_identity::Facts> facts;
    for (const Output& output : snapshot.outputs) {
        if (!isListed(snapshot, output)) {
            continue;
        }
        std::optional<Edid> edid;
        if (output.edid) {
            edid = Edid::parse(*output.edid);
        }
        // ids and facts grow together, so that index i means the same output in both, and in uuids
        // below.
        ids.push_back(output.id);
        facts.push_back({output.name, std::move(edid)});
    }
    // Asked for all outputs in one call, because a UUID can depend on whether another output
    // reports the same identity.
    const auto uuids = monitor_identity::uuids(facts);
    std::map<Xid, OutputIdentity> identities;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        identities[ids[i]] = {uuids[i], monitor_identity::name(facts[i])};
    }
    return identities;
}

// An output whose CRTC is not in the snapshot counts as dark. After a true, both lookups are
// therefore known to succeed, which isMirrored relies on.
bool isActive(const Snapshot& snapshot, Xid id) {
    const Output* output = snapshot.output(id);
    if (output == nullptr || output->crtc == 0) {
        return false;
    }
    const Crtc* crtc = snapshot.crtc(output->crtc);
    return crtc != nullptr && crtc->mode != 0;
}

bool isListed(const Snapshot& snapshot, const Output& output) {
    return output.connected || isActive(snapshot, output.id) ||
           snapshot.switchedOff.contains(output.name);
}

std::int64_t refreshMilliHz(std::uint64_t dotClock, std::uint32_t hTotal, std::uint32_t vTotal,
                            bool doubleScan, bool interlace) {
    // A double, since interlacing can leave half a line: 74250000 Hz with totals 2200 and 1125
    // gives 562.5 lines and 60000 mHz, where 562 would give 60053.
    double lines = vTotal;
    if (doubleScan) {
        lines *= 2;
    }
    if (interlace) {
        lines /= 2;
    }
    // Guards the division below against incomplete timings.
    if (hTotal == 0 || lines == 0) {
        return 0;
    }
    return std::llround(static_cast<double>(dotClock) * 1000.0 / (hTotal * lines));
}

// Matches prefixes in any case, so "edp-1" is built in and "DP-1" is not; the connector type must
// be exactly "Panel".
bool isBuiltin(const Output& output) {
    return startsWithNoCase(output.name, "eDP") || startsWithNoCase(output.name, "LVDS") ||
           startsWithNoCase(output.name, "DSI") || output.connectorType == "Panel";
}

bool isMirrored(const Snapshot& snapshot, Xid id) {
    if (!isActive(snapshot, id)) {
        return false;
    }
    const Output* target = snapshot.output(id);
    const Crtc* mine = snapshot.crtc(target->crtc);
    for (const Output& other : snapshot.outputs) {
        // Leaves out the output itself, which would match its own CRTC, and dark ones, for which
        // theirs could be null.
        if (other.id == id || !isActive(snapshot, other.id)) {
            continue;
        }
        if (other.crtc == mine->id) {
            return true;
        }
        const Crtc* theirs = snapshot.crtc(other.crtc);
        // Position and size must all agree: 1920x1080 and 1280x720, both at 0,0, overlap but are
        // not mirrored.
        if (theirs->x == mine->x && theirs->y == mine->y && theirs->width == mine->width &&
            theirs->height == mine->height) {
            return true;
        }
    }
    return false;
}

} // namespace orvane::randr
