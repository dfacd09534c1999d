/*
 * Builds and paints one preset's row and turns its controls into calls on three callbacks. The
 * constructor makes and wires the widgets once; setContent then fills them, and may be called
 * again with another preset. The two meet in content_: the slots read its id when they run, so new
 * content needs no new connections.
 */
#include "Platform/QtWidgets/QtPresetRow.hpp"

#include "Orvane/Settings/SettingsText.hpp"
#include "OrvaneCore/Translation.hpp"
#include "Platform/QtWidgets/QtElidedLabel.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane {

namespace style = settingsStyle;

// The callbacks are called without a check, so all three must be set before a control is used.
QtPresetRow::QtPresetRow(Actions actions, QWidget* parent)
    : QFrame(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("presetRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    auto* icon = new QLabel(this);
    // The label has no text to size itself by, so the symbol takes the height of the title2 font
    // and grows with the application font.
    const int iconSize = QFontMetrics(style::font(style::Text::title2)).height();
    style::setSymbol(icon, style::Symbol::displays, style::Tone::accent, iconSize);
    icon->setFixedWidth(32);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto* text = new QVBoxLayout();
    text->setSpacing(4);
    name_ = new QtElidedLabel(1, this);
    name_->setObjectName(QStringLiteral("presetName"));
    name_->setFont(style::font(style::Text::headline));
    summary_ = new QtElidedLabel(2, this);
    summary_->setObjectName(QStringLiteral("presetSummary"));
    summary_->setFont(style::font(style::Text::caption));
    style::setTextTone(summary_, style::Tone::secondary);
    text->addWidget(name_);
    text->addWidget(summary_);
    // The text takes the free space, so the controls sit at the trailing edge.
    layout->addLayout(text, 1);

    activeMark_ = new QLabel(this);
    activeMark_->setObjectName(QStringLiteral("activeMark"));
    const int markSize = QFontMetrics(style::font(style::Text::body)).height() + 2;
    style::setSymbol(activeMark_, style::Symbol::activeCheck, style::Tone::activeGreen, markSize);
    activeMark_->setAccessibleName(QString::fromUtf8(_(SettingsText::activeMark)));
    activeMark_->setToolTip(QString::fromUtf8(_(SettingsText::activeMark)));
    // A hidden widget takes no room in the layout, so an inactive preset leaves this space to the
    // text. The mark stays hidden until setContent says otherwise.
    activeMark_->hide();
    layout->addWidget(activeMark_);

    apply_ = new QPushButton(QString::fromUtf8(_(SettingsText::apply)), this);
    apply_->setObjectName(QStringLiteral("applyButton"));
    // Inside a QDialog a push button is auto-default unless told otherwise, and could then take
    // Return.
    apply_->setAutoDefault(false);
    apply_->setAccessibleName(QString::fromUtf8(_(SettingsText::apply)));
    connect(apply_, &QPushButton::clicked, this, [this] { actions_.apply(content_.id); });
    layout->addWidget(apply_);

    manage_ = new QToolButton(this);
    manage_->setObjectName(QStringLiteral("manageButton"));
    style::setSymbol(manage_, style::Symbol::ellipsis, style::Tone::buttonText);
    manage_->setAutoRaise(true);
    manage_->setPopupMode(QToolButton::InstantPopup);
    manage_->setFocusPolicy(Qt::StrongFocus);
    manage_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // setMenu does not take ownership, so the menu needs the button as its parent to be deleted
    // with it.
    auto* menu = new QMenu(manage_);
    auto* edit = menu->addAction(QString::fromUtf8(_(SettingsText::editPreset)));
    edit->setObjectName(QStringLiteral("editPreset"));
    auto* remove = menu->addAction(QString::fromUtf8(_(SettingsText::deletePreset)));
    remove->setObjectName(QStringLiteral("deletePreset"));
    menu->addSeparator();
    auto* copyID = menu->addAction(QString::fromUtf8(_(SettingsText::copyPresetID)));
    copyID->setObjectName(QStringLiteral("copyPresetID"));
    // The text the D-Bus ApplyPreset method takes, for scripts and keyboard shortcuts.
    connect(copyID, &QAction::triggered, this, [this] {
        QGuiApplication::clipboard()->setText(QString::fromStdString(content_.id.string()));
    });
    // Queued: the menu is closed, and its modal loop over, before the sheet or the question
    // opens.
    connect(
        edit, &QAction::triggered, this, [this] { actions_.edit(content_.id); },
        Qt::QueuedConnection);
    connect(
        remove, &QAction::triggered, this, [this] { actions_.remove(content_.id); },
        Qt::QueuedConnection);
    manage_->setMenu(menu);
    layout->addWidget(manage_);
}

void QtPresetRow::setContent(const PresetRowContent& content) {
    content_ = content;
    const QString name = QString::fromStdString(content.name);
    name_->setFullText(name);
    summary_->setFullText(QString::fromStdString(content.summary));
    activeMark_->setVisible(content.active);
    apply_->setEnabled(content.applyEnabled);
    // The button reads the same in each row, so the preset's name as its description tells a
    // screen reader which row it is on.
    apply_->setAccessibleDescription(name);
    manage_->setAccessibleName(QString::fromStdString(content.manageLabel));
    manage_->setToolTip(QString::fromStdString(content.manageLabel));
}

// Fill and edge are looked up at each paint, so the panel takes the current palette without being
// told of a change. The frame's own painting comes last, over the panel.
void QtPresetRow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.08F);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(style::controlFill());
    // A pen 1 wide is centred on its path, so the rectangle moves in by half: in a row 200 wide
    // the path runs from 0.5 to 199.5 and the stroke covers 0 to 200, with nothing cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QFrame::paintEvent(event);
}

} // namespace orvane
