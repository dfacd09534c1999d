#pragma once

#include <QKeySequenceEdit>

#include <functional>
#include <string>

namespace orvane {

// A field that records one key combination as Qt's portable text ("Ctrl+Alt+1"). Backspace
// or Delete alone clears it, rather than becoming the shortcut; `changed` gets every new value
// (empty when cleared).
class QtShortcutField final : public QKeySequenceEdit {
public:
    QtShortcutField(const std::string& keys, std::function<void(const std::string&)> changed,
                    QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(const std::string&)> changed_;
};

} // namespace orvane
