/*
 * Provides an icon whose theme lookup waits until something asks for its content. themeIcon()
 * wraps an engine that holds just the name; drawing, size and null queries go through found(),
 * which does the lookup, while iconName(), key() and clone() answer without it.
 */
#include "Platform/QtWidgets/QtThemeIcon.hpp"

#include <QIconEngine>

#include <optional>

namespace orvane {
namespace {

class ThemeIconEngine final : public QIconEngine {
public:
    explicit ThemeIconEngine(QString name) : name_(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        found().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return found().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return found().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return found().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return found().availableSizes(mode, state);
    }
    QString iconName() override { return name_; }
    // Null where the theme has no such icon, as QIcon::fromTheme's would be: a menu that Qt
    // draws leaves no room for it.
    bool isNull() override { return found().isNull(); }
    QString key() const override { return QStringLiteral("OrvaneThemeIcon"); }
    // Copies the lookup's result along with the name, so a copy of a resolved engine does not
    // search again.
    QIconEngine* clone() const override { return new ThemeIconEngine(*this); }

private:
    const QIcon& found() {
        // The optional tells "not looked up yet" from "looked up and null", so a name the theme
        // lacks is not searched for at each call.
        if (!found_) {
            found_ = QIcon::fromTheme(name_);
        }
        return *found_;
    }

    QString name_;
    std::optional<QIcon> found_;
};

} // namespace

QIcon themeIcon(const QString& name) {
    return QIcon(new ThemeIconEngine(name));
}

} // namespace orvane
