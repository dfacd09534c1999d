#include "Platform/QtWidgets/QtAboutPanel.hpp"

#include "OrvaneCore/Translation.hpp"
#include "Platform/QtWidgets/QtDialogParent.hpp"
#include "Platform/QtWidgets/QtMenuBarIcon.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

// The application's icon in the text colour, drawn again when the colours change (the desktop's
// style switched between light and dark while the panel is open).
class AboutIcon final : public QLabel {
public:
    AboutIcon() { draw(); }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) {
            draw();
        }
    }

private:
    void draw() {
        setPixmap(QPixmap::fromImage(QtMenuBarIcon::render(
            MenuBarIcon::make(), 64, devicePixelRatioF(), palette().color(QPalette::WindowText))));
    }
};

} // namespace

QtAboutPanel::QtAboutPanel(std::string displayServer) : displayServer_(std::move(displayServer)) {}

QtAboutPanel::~QtAboutPanel() {
    // The dialog has no parent to delete it, so the panel does; the QPointer is null, and the
    // delete harmless, when no dialog exists.
    delete dialog_;
}

void QtAboutPanel::show(const Content& content) {
    if (!dialog_) {
        dialog_ = new QDialog();
        dialog_->setObjectName(QStringLiteral("aboutPanel"));
        auto* layout = new QVBoxLayout(dialog_);
        auto* icon = new AboutIcon();
        icon->setObjectName(QStringLiteral("aboutIcon"));
        icon->setAlignment(Qt::AlignHCenter);
        layout->addWidget(icon);
        for (const char* name :
             {"aboutName", "aboutVersion", "aboutDisplayServer", "aboutCredits"}) {
            auto* label = new QLabel();
            label->setObjectName(QString::fromLatin1(name));
            label->setAlignment(Qt::AlignHCenter);
            layout->addWidget(label);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
        buttons->button(QDialogButtonBox::Close)->setText(QString::fromUtf8(_("Close")));
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog_, &QDialog::close);
        layout->addWidget(buttons);
        // Of a fixed size, as dialogs are: tiling desktops (sway) float it rather than give it
        // half the screen.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
    if (!dialog_->isVisible()) {
        // The dialog of the window it is opened from, so that the desktop places it over that
        // window (centred) rather than in a corner of the screen.
        QWidget* parent = dialogParent(dialog_);
        if (parent != dialog_->parentWidget()) {
            dialog_->setParent(parent, Qt::Dialog);
        }
    }
    // The panel is only ever Orvane's: a title with the name written out lets each language
    // join it as its grammar wants ("À propos d’Orvane").
    dialog_->setWindowTitle(QString::fromUtf8(_("About Orvane")));
    auto* name = dialog_->findChild<QLabel*>(QStringLiteral("aboutName"));
    name->setText(QStringLiteral("<b>%1</b>")
                      .arg(QString::fromStdString(content.applicationName).toHtmlEscaped()));
    dialog_->findChild<QLabel*>(QStringLiteral("aboutVersion"))
        ->setText(QString::fromStdString(
            formatText(_("Version {version}"), {{"version", content.version}})));
    auto* server = dialog_->findChild<QLabel*>(QStringLiteral("aboutDisplayServer"));
    // A sentence (why display control is unavailable) stands alone; a name is labelled.
    const QString serverText = QString::fromStdString(displayServer_);
    server->setText(serverText.endsWith(QLatin1Char('.'))
                        ? serverText
                        : QString::fromStdString(formatText(_("Display server: {server}"),
                                                            {{"server", displayServer_}})));
    server->setWordWrap(true);
    server->setVisible(!displayServer_.empty());
    auto* credits = dialog_->findChild<QLabel*>(QStringLiteral("aboutCredits"));
    QString html = QString::fromStdString(content.credits).toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    html += QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(QString::fromStdString(content.linkTarget).toHtmlEscaped(),
                     QString::fromStdString(content.linkText).toHtmlEscaped());
    credits->setTextFormat(Qt::RichText);
    credits->setText(html);
    credits->setOpenExternalLinks(true);
    credits->setTextInteractionFlags(Qt::TextBrowserInteraction);
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

} // namespace orvane
