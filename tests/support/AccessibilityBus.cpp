#include "support/AccessibilityBus.hpp"

#include "support/TrayRig.hpp"

#include <csignal>
#include <sstream>

namespace orvane::test {
namespace {

std::string script() {
    return sourceDir() + "/tests/support/accessible_tree.py";
}

std::map<std::string, std::string> withRuntime(std::map<std::string, std::string> environment,
                                               const std::string& runtimeDir) {
    environment["XDG_RUNTIME_DIR"] = runtimeDir;
    return environment;
}

void collect(const Accessible& node, const std::function<bool(const Accessible&)>& match,
             std::vector<const Accessible*>& found) {
    for (const auto& child : node.children) {
        if (match(child)) {
            found.push_back(&child);
        }
        collect(child, match, found);
    }
}

} // namespace

std::vector<const Accessible*>
Accessible::below(const std::function<bool(const Accessible&)>& match) const {
    std::vector<const Accessible*> found;
    collect(*this, match, found);
    return found;
}

std::vector<std::string> Accessible::shownCheckBoxes() const {
    std::vector<std::string> names;
    for (const auto* box :
         below([](const Accessible& a) { return a.role == "check box" && a.showing; })) {
        names.push_back(box->name);
    }
    return names;
}

AccessibilityBus::AccessibilityBus(std::map<std::string, std::string> environment,
                                   const std::string& runtimeDir)
    : environment_(std::move(environment)),
      // --a11y=1: accessibility on, as the desktop's setting (or a screen reader) turns it on;
      // applications then put their windows on the bus. Its output goes nowhere: the registry
      // daemon it starts would hold the pipes open until the session bus ends.
      launcher_({"/bin/sh", "-c",
                 "exec /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 "
                 ">/dev/null 2>&1"},
                withRuntime(environment_, runtimeDir)) {}

AccessibilityBus::~AccessibilityBus() {
    // It stops its bus daemon when it ends; the registry daemon ends with the session bus.
    launcher_.signal(SIGTERM);
    (void)launcher_.wait();
}

bool AccessibilityBus::ready() const {
    return eventually([&] {
        const auto enabled =
            run({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                 "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Get",
                 "org.a11y.Status", "IsEnabled"},
                environment_);
        return enabled.exitCode == 0 && enabled.out.find("true") != std::string::npos;
    });
}

std::vector<Accessible> AccessibilityBus::windows(const std::string& application) const {
    const Finished read = run({"/usr/bin/python3", script(), "tree", application}, environment_);
    std::vector<Accessible> windows;
    if (read.exitCode != 0) {
        return windows;
    }
    // Lines of depth, role, name and showing; each line's parent is the last one above it.
    std::vector<Accessible*> open;
    std::istringstream lines(read.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) {
            fields.push_back(field);
        }
        if (fields.size() != 4) {
            continue;
        }
        const std::size_t depth = std::stoul(fields[0]);
        Accessible node{fields[1], fields[2], fields[3] == "1", {}};
        if (depth == 0) {
            windows.push_back(std::move(node));
            open = {&windows.back()};
        } else if (depth <= open.size()) {
            open.resize(depth);
            open.back()->children.push_back(std::move(node));
            open.push_back(&open.back()->children.back());
        }
    }
    return windows;
}

bool AccessibilityBus::press(const std::string& application, const std::string& button) const {
    return run({"/usr/bin/python3", script(), "press", application, button}, environment_)
               .exitCode == 0;
}

} // namespace orvane::test
