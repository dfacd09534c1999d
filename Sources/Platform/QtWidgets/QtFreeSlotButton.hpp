#pragma once

#include <QAbstractButton>

namespace orvane {

// A free preset slot: a flat, full-width button with a plus symbol and "Create preset N" on a
// faint rounded panel, drawn by itself so that it looks the same under every widget style.
class QtFreeSlotButton final : public QAbstractButton {
public:
    explicit QtFreeSlotButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int iconSize() const;
};

} // namespace orvane
