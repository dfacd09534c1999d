/*
 * Draws the displays as rows of labels and a switch, and passes the user's input on to the hooks.
 * setContent() adds or drops rows at the end until their number fits, then fills each row again by
 * its position. rows_ and drawn_ therefore share their indexes, and a switch's handler finds its
 * present display through them. A toggled switch is first put back to the drawn state; it shows
 * the new one when setContent() brings it.
 */
#include "Platform/QtWidgets/QtDisplaysSection.hpp"

#include "Orvane/Tray/StatusMenuModel.hpp"
#include "OrvaneCore/Translation.hpp"
#include "Platform/QtWidgets/QtSettingsStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orvane {

namespace style = settingsStyle;

namespace {

// The action is captured when the button is made, and an empty one makes the click do nothing.
QPushButton* button(const char* text, const char* name, std::function<void()> action) {
    auto* result = new QPushButton(QString::fromUtf8(text));
    result->setObjectName(QString::fromLatin1(name));
    result->setAutoDefault(false);
    QObject::connect(result, &QPushButton::clicked, result, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return result;
}

} // namespace

QtDisplaysSection::QtDisplaysSection(Hooks hooks, QWidget* parent)
    : QGroupBox(parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("displaysSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(style::label(QString::fromUtf8(_(DisplaysSectionText::title)),
                                   style::Text::headline, false));
    // A layout of its own keeps rows and notes between the title and the buttons, however many
    // come and go.
    rowsLayout_ = new QVBoxLayout();
    rowsLayout_->setSpacing(6);
    column->addLayout(rowsLayout_);

    auto* buttons = new QHBoxLayout();
    reconnectAll_ = button(_(StatusMenuText::reconnectAll), "reconnectAll", hooks_.reconnectAll);
    identify_ = button(_(DisplaysSectionText::identify), "identify", hooks_.identify);
    about_ = button(_(StatusMenuText::about), "about", hooks_.about);
    quit_ = button(_(StatusMenuText::quit), "quit", hooks_.quit);
    for (auto* b : {reconnectAll_, identify_, about_, quit_}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
}

QtDisplaysSection::Row QtDisplaysSection::makeRow() {
    Row row{};
    row.box = new QWidget(this);
    auto* line = new QHBoxLayout(row.box);
    line->setContentsMargins(0, 0, 0, 0);
    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    row.name = style::label(QString(), style::Text::body, false);
    row.name->setObjectName(QStringLiteral("displayName"));
    row.state = style::label(QString(), style::Text::caption, true);
    row.reason = style::label(QString(), style::Text::caption, true);
    text->addWidget(row.name);
    text->addWidget(row.state);
    text->addWidget(row.reason);
    line->addLayout(text, 1);
    row.toggle = style::toggle(QString(), row.box);
    row.toggle->setObjectName(QStringLiteral("displaySwitch"));
    line->addWidget(row.toggle, 0, Qt::AlignTop);
    // The place this row is about to take, since setContent() appends it after this returns. The
    // handler keeps the index rather than the uuid because a row is filled with another display
    // when the content changes.
    const std::size_t index = rows_.size();
    // The switch moves only when the display does: the redraw after the flow sets it. Every
    // way of toggling it (a click, the space bar, an accessibility tool's Toggle action, which
    // never clicks) runs the display's toggle; the redraws set it without signals.
    QObject::connect(row.toggle, &QAbstractButton::toggled, row.toggle, [this, index] {
        // A dropped row's widgets live on until the event loop deletes them, so its index can lie
        // past the end.
        if (index >= rows_.size()) {
            return;
        }
        // A copy, which stays valid if the hook leads to setContent() and this row is refilled or
        // dropped meanwhile.
        const std::string uuid = rows_[index].uuid;
        if (drawn_ && index < drawn_->rows.size()) {
            // A switch drawn as on and clicked off goes back to on here. setContent() skips equal
            // content, so a toggle that changes nothing would otherwise leave the switch wrong.
            // The blocker keeps this from running the handler again.
            const QSignalBlocker quiet(rows_[index].toggle);
            rows_[index].toggle->setChecked(drawn_->rows[index].on);
        }
        if (hooks_.toggle) {
            hooks_.toggle(uuid);
        }
    });
    return row;
}

void QtDisplaysSection::setContent(const DisplaysSection& content) {
    // Before the first draw drawn_ is empty and equals no content, so the first call draws even an
    // empty section.
    if (drawn_ == content) {
        return;
    }
    const bool sameRows = rows_.size() == content.rows.size();
    // Going from 3 rows to 1 drops indexes 2 and 1. They are hidden at once but deleted later, as
    // a switch's own signal may have led here.
    while (rows_.size() > content.rows.size()) {
        rows_.back().box->hide();
        rows_.back().box->deleteLater();
        rows_.pop_back();
    }
    while (rows_.size() < content.rows.size()) {
        Row row = makeRow();
        // Notes of the last draw still follow the rows in this layout: with 2 rows and a note, the
        // third row goes in at position 2, before the note.
        rowsLayout_->insertWidget(static_cast<int>(rows_.size()), row.box);
        rows_.push_back(row);
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const DisplaysSectionRow& shown = content.rows[i];
        Row& row = rows_[i];
        const QString name = QString::fromStdString(shown.name);
        row.uuid = shown.uuid;
        row.name->setText(name);
        row.state->setText(QString::fromStdString(shown.state));
        row.reason->setText(shown.reason ? QString::fromStdString(*shown.reason) : QString());
        row.reason->setVisible(shown.reason.has_value());
        {
            const QSignalBlocker quiet(row.toggle);
            row.toggle->setChecked(shown.on);
        }
        row.toggle->setEnabled(shown.enabled);
        row.toggle->setAccessibleName(name);
        row.toggle->setAccessibleDescription(QString::fromStdString(shown.action));
        row.toggle->setToolTip(QString::fromStdString(shown.action));
    }
    for (QLabel* note : notes_) {
        note->deleteLater();
    }
    notes_.clear();
    for (const std::string& text : content.notes) {
        auto* note = style::label(QString::fromStdString(text), style::Text::callout, true);
        rowsLayout_->addWidget(note);
        notes_.push_back(note);
    }
    reconnectAll_->setEnabled(content.reconnectAllEnabled);
    quit_->setEnabled(content.quitEnabled);
    drawn_ = content;
    // Reused rows keep their switches, so the order from controls() changes only with the number
    // of rows.
    if (!sameRows && rowsChanged_) {
        rowsChanged_();
    }
}

// The switches in the result are valid only until setContent() drops their rows.
std::vector<QWidget*> QtDisplaysSection::controls() const {
    std::vector<QWidget*> order;
    for (const Row& row : rows_) {
        order.push_back(row.toggle);
    }
    order.insert(order.end(), {reconnectAll_, identify_, about_, quit_});
    return order;
}

} // namespace orvane
