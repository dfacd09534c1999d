#pragma once

#include <QLabel>
#include <QString>

namespace orvane {

// A plain-text label that wraps onto at most `maxLines` lines and ends the last one with an
// ellipsis when the text needs more. It takes the width its layout gives it and never asks for
// more, so a long text cannot widen the window.
class QtElidedLabel final : public QLabel {
public:
    explicit QtElidedLabel(int maxLines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    int maxLines_;
    QString fullText_;
    int lines_ = 1;
};

} // namespace orvane
