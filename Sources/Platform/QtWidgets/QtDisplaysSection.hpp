#pragma once

#include "Orvane/Settings/DisplaysSection.hpp"

#include <QGroupBox>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orvane {

// The Settings window's Displays section ("displaysSection"): one row per display with its
// name, its state and a switch ("displaySwitch", accessible name the display's name), then
// "Reconnect All Displays", "Identify", "About Orvane…" and "Quit Orvane". It draws a
// DisplaysSection as it is and hands every click to `Hooks`.
class QtDisplaysSection final : public QGroupBox {
public:
    struct Hooks {
        std::function<void(const std::string& uuid)> toggle;
        std::function<void()> reconnectAll;
        std::function<void()> identify;
        std::function<void()> about;
        std::function<void()> quit;
    };

    explicit QtDisplaysSection(Hooks hooks, QWidget* parent = nullptr);

    void setContent(const DisplaysSection& content);
    // The section's controls in keyboard order.
    std::vector<QWidget*> controls() const;
    // Called after rows came or went, for the window to put its Tab order right.
    void setRowsChanged(std::function<void()> rowsChanged) {
        rowsChanged_ = std::move(rowsChanged);
    }

private:
    struct Row {
        QWidget* box;
        QLabel* name;
        QLabel* state;
        QAbstractButton* toggle;
        QLabel* reason;
        std::string uuid;
    };
    Row makeRow();

    Hooks hooks_;
    std::function<void()> rowsChanged_;
    std::optional<DisplaysSection> drawn_;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<Row> rows_;
    std::vector<QLabel*> notes_;
    QPushButton* reconnectAll_ = nullptr;
    QPushButton* identify_ = nullptr;
    QPushButton* about_ = nullptr;
    QPushButton* quit_ = nullptr;
};

} // namespace orvane
