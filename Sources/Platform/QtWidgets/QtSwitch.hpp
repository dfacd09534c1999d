#pragma once

#include <QAbstractButton>

namespace orvane {

// An on/off switch as GNOME draws one: a pill-shaped track with a round knob, the knob at the
// leading end while off and at the trailing end, on an accent-coloured track, while on; its text,
// when it has one, before the track. It is a checkable button like a check box: Space and a
// click toggle it, and accessibility tools see a checkable button with its name whose Toggle
// action switches it. The whole row (the text included) takes clicks. Mirrored right to left.
class QtSwitch final : public QAbstractButton {
public:
    explicit QtSwitch(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the track is drawn, in the widget's coordinates.
    QRect trackRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QSize trackSize() const;
};

} // namespace orvane
