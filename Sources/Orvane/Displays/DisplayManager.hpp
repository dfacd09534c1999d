#pragma once

#include "OrvaneCore/DefaultsStore.hpp"
#include "OrvaneCore/DisplayIdentity.hpp"
#include "OrvaneCore/DisplayServer.hpp"
#include "OrvaneCore/ErrorLog.hpp"
#include "OrvaneCore/Errors.hpp"
#include "OrvaneCore/UserDefaults.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// One display the user can act on, as listed by DisplayManager::displays().
struct Display {
    DisplayNumber id = 0;
    std::string uuid;
    std::string name;
    bool active = false;
    bool builtIn = false;
    bool mirrored = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The connector, empty when the server does not tell; the position while lit.
    std::string connector{};
    std::optional<DesktopPoint> origin{};
    // The name as the monitor gives it where another display gives the same one and `name`
    // tells them apart (see arrangeDisplays); empty when the name is its own.
    std::string sharedName{};
    friend bool operator==(const Display&, const Display&) = default;
};

// A display that went from the listing while a change of it was being verified: unplugged in
// the middle of the switch. Waiting longer cannot make it report, so the wait ends at once.
class DisplayDetachedError : public DisplayError {
public:
    using DisplayError::DisplayError;
};

// The application's single point of contact with the display server: lists the displays
// with stable names and identities, switches one display on or off, verifies the result and
// keeps the recovery record of the displays it switched off.
//
// The recovery record and the two caches live in the user defaults, shared by every process
// of the user. The record is read from the store wherever it is used (the store keeps what it
// read until the file changes), so that a display switched off by another process, even one
// that died since, is seen and restored here. Each change of the record is applied to the
// stored set under the store's lock (one UUID added or removed), so that processes switching
// different displays at the same time keep each other's entries.
//
// Every failure is an orvane::Error carrying one complete sentence (a DisplayError, or the
// store's own error when the recovery record cannot be written before a switch-off).
// Not thread-safe: all calls come from one thread.
class DisplayManager {
public:
    // User-defaults keys.
    static constexpr const char* namesKey = defaults::key::displayNames;
    static constexpr const char* identitiesKey = defaults::key::displayIdentities;
    static constexpr const char* ownedKey = defaults::key::disconnectedDisplayUUIDs;

    // Asks `server` once what it can do and loads the caches and the recovery record from
    // `defaults`. Never fails. All three references must outlive the manager.
    DisplayManager(DisplayServer& server, DefaultsStore& defaults, ErrorLog& log);

    DisplayManager(const DisplayManager&) = delete;
    DisplayManager& operator=(const DisplayManager&) = delete;

    // The attached displays, lit and dark, as people see them (see arrangeDisplays): the lit
    // ones left to right, then top to bottom; the others after them in presentation order
    // (built-in first, then by name in code-point order, then by number). Displays that share
    // a name carry their number in this list and their connector after it.
    std::vector<Display> displays();

    // Switches the display with `uuid` on or off in one configuration transaction. Switching
    // off is checked against the safety rules and recorded in `owned` before the switch; when
    // the switch fails, the entry it added goes again only if the display still reads lit.
    void setEnabled(bool enabled, const std::string& uuid);
    // Succeeds when the display with `uuid` is listed and reports `enabled` now; a display seen
    // connected leaves the recovery record. Checks once, never waits. Fails with
    // DisplayDetachedError when the server lists switched-off displays and this one, known by
    // name, is not listed at all.
    void verifyEnabled(bool enabled, const std::string& uuid);
    // Drops from the recovery record every display that is listed lit now: something else (the
    // server on a re-plug, another tool, the user in the desktop's settings) switched it back
    // on. Displays that are not attached stay recorded. Returns the UUIDs released; a record
    // that cannot be written releases nothing. Fails as displays() does when the list cannot be
    // read.
    std::vector<std::string> releaseLitDisplays();
    // Switches on every display of the recovery record; returns the failure sentences. A layout
    // may take a display only once others are back: those that fail are tried again after a
    // pass in which another came back, until a pass makes no progress; the failures are those
    // of the last pass.
    std::vector<std::string> restoreOwned();
    // Switches on every listed display that is dark, retrying as restoreOwned does; returns the
    // failure sentences (one when the list cannot be read).
    std::vector<std::string> enableAll();
    // Switches on the display with number `id` and `uuid` if the recovery record holds it.
    void recoverLegacyDisplay(DisplayNumber id, const std::string& uuid);

    // The recovery record as stored now: UUIDs of displays switched off (by any process of the
    // user) and not yet seen back on.
    std::set<std::string> owned() const;
    // Last known name per UUID.
    const std::map<std::string, std::string>& names() const { return names_; }
    // How many switches this manager has begun (failed ones included: a step may have been
    // done): a list read before the count moved may no longer be what the server shows.
    std::uint64_t switchesBegun() const noexcept { return switchesBegun_; }
    // Whether the server could switch displays, and list those switched off, at construction.
    bool canConfigure() const { return canConfigure_; }
    bool canListAll() const { return canListAll_; }

private:
    void storeCaches();
    // The UUID under which display `id` stays listed although the server now reports
    // `reported` for it: the UUID it was switched off under (see the source for when).
    std::optional<std::string> recordedUuid(DisplayNumber id, const std::string& reported,
                                            const std::optional<std::string>& nameNow,
                                            const std::set<std::string>& reportedByAny,
                                            const std::set<std::string>& record) const;
    // What is known of the name of display `id` now: its screen's name while it is lit, else
    // the name cached for the UUID it reports.
    std::optional<std::string> currentName(DisplayNumber id, const std::string& reported,
                                           const std::vector<Screen>& screens) const;
    // Adds or removes `uuid` in the stored record under the store's lock. Returns whether the
    // stored set changed.
    bool changeOwned(const std::string& uuid, bool add);
    void switchDisplay(DisplayNumber id, bool enabled);

    // Whether display `id` reads lit now; false when the list cannot be read.
    bool readsLit(DisplayNumber id);

    DisplayServer& server_;
    DefaultsStore& defaults_;
    ErrorLog& log_;
    bool canConfigure_ = false;
    bool canListAll_ = false;
    std::uint64_t switchesBegun_ = 0;
    std::map<std::string, std::string> names_;
    std::map<DisplayNumber, DisplayIdentity> identities_;
};

} // namespace orvane
