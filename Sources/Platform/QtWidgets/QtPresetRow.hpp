#pragma once

#include "Orvane/Settings/SettingsContent.hpp"
#include "OrvaneCore/Uuid.hpp"

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QAction;

namespace orvane {

class QtElidedLabel;

// One preset in the Settings window: its symbol, name and summary, the active mark, "Apply"
// and the manage menu ("Edit Preset…", "Delete Preset…", "Copy Preset UUID"), on a rounded panel.
// It shows whichever preset it is given last; the actions name that preset.
class QtPresetRow final : public QFrame {
public:
    struct Actions {
        std::function<void(const Uuid&)> apply;
        std::function<void(const Uuid&)> edit;
        std::function<void(const Uuid&)> remove;
    };

    explicit QtPresetRow(Actions actions, QWidget* parent = nullptr);

    void setContent(const PresetRowContent& content);
    const PresetRowContent& content() const { return content_; }
    // The controls in keyboard order.
    QPushButton* applyButton() const { return apply_; }
    QToolButton* manageButton() const { return manage_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions actions_;
    PresetRowContent content_;
    QtElidedLabel* name_ = nullptr;
    QtElidedLabel* summary_ = nullptr;
    QLabel* activeMark_ = nullptr;
    QPushButton* apply_ = nullptr;
    QToolButton* manage_ = nullptr;
};

} // namespace orvane
