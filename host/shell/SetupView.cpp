/*
 * Builds the whole setup page in one constructor from a `SetupContent` and keeps no pointers to
 * update it with, so a change of state needs a new view. Small helpers make the parts without a
 * parent, `row` lays them side by side, and the layouts hand them to the widgets that then own
 * them. Clicks leave through copies of the functions in `Actions`. Object names such as `badge2`,
 * `setupTitle` and `finish` let a part be looked up in the finished tree.
 */
#include "host/shell/SetupView.hpp"

#include "host/widgets/MenuStyle.hpp"
#include "host/widgets/Symbols.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel {

namespace {

using Text = MenuStyle::Text;

enum class Badge { open, done, refused };

const char* green = "#34c759";
const char* orange = "#ff9500";

// The step number shows only while the step is open; a tick or an exclamation mark takes its place
// otherwise. The object name keeps the number in each case, so step 2 is `badge2` whether it reads
// "2" or "✓".
QLabel* badge(Badge kind, int step) {
    auto* label = new QLabel(kind == Badge::done ? "✓" : kind == Badge::refused ? "!" : QString::number(step));
    label->setObjectName(QString("badge%1").arg(step));
    label->setFixedSize(28, 28);
    label->setAlignment(Qt::AlignCenter);
    // `palette(highlight)` is style sheet syntax for a palette role, so an open badge follows the
    // user's theme while the other two have fixed colours.
    const QString colour = kind == Badge::done ? green : kind == Badge::refused ? orange : "palette(highlight)";
    label->setStyleSheet("QLabel { background: " + colour +
                         "; color: white; font-weight: bold; font-size: 14px; border-radius: 8px; }");
    return label;
}

QLabel* allowed() {
    auto* label = MenuStyle::label("Allowed", Text::subheadline);
    label->setStyleSheet(QString("color: ") + green + "; font-weight: 600;");
    return label;
}

// `run` is copied into the connection, so the button still works once the caller's `Actions` is
// gone. An empty function gives a button whose click does nothing.
QPushButton* button(const QString& title, const std::function<void()>& run) {
    auto* push = new QPushButton(title);
    QObject::connect(push, &QPushButton::clicked, push, [run] {
        if (run) run();
    });
    return push;
}

// Sits beneath a session row that is still open. The link is a flat push button dressed by a style
// sheet, so it shares `button` and its check for an empty action.
QWidget* reopenHint(const std::function<void()>& reopen) {
    auto* hint = new QWidget;
    auto* column = new QVBoxLayout(hint);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(2);
    column->addWidget(MenuStyle::label("Already fixed? Velmora Host needs to reopen first.", Text::caption, true, true));
    auto* link = button("Reopen Velmora Host", reopen);
    link->setFlat(true);
    link->setStyleSheet("QPushButton { color: palette(link); text-align: left; border: none; padding: 0; }");
    column->addWidget(link, 0, Qt::AlignLeft);
    return hint;
}

// `extra` may be null and then takes no space; `control` must be a widget. The texts get the
// stretch, which pushes the control to the right edge, and the top alignment keeps badge and
// control level with the headline when the detail wraps.
QWidget* row(int step, Badge kind, const char* title, const char* detail, QWidget* extra, QWidget* control) {
    auto* widget = new QWidget;
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(12);
    line->addWidget(badge(kind, step), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(MenuStyle::label(title, Text::headline));
    texts->addWidget(MenuStyle::label(detail, Text::body, true, true));
    if (extra) texts->addWidget(extra);
    line->addLayout(texts, 1);
    line->addWidget(control, 0, Qt::AlignTop);
    return widget;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    // 52 is a row's left margin of 12, the badge's 28 and the spacing of 12: the place where a
    // row's texts begin.
    line->setContentsMargins(52, 0, 0, 0);
    return line;
}

}  // namespace

SetupView::SetupView(const SetupContent& content, Actions actions, QWidget* parent) : QWidget(parent) {
    setFixedWidth(480);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::appIcon().pixmap(56, 56));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(4);
    auto* title = MenuStyle::label(content.title(), Text::headline);
    title->setObjectName("setupTitle");
    auto font = title->font();
    // `pixelSize()` is -1 for a font set in points, and adding 5 to that would ask for 4 pixels.
    // Such a font gets 20 instead; one of 15 pixels also ends at 20.
    font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() + 5 : 20);
    font.setBold(true);
    title->setFont(font);
    headings->addWidget(title);
    headings->addWidget(MenuStyle::label(content.subtitle(), Text::body, true, true));
    header->addLayout(headings, 1);
    stack->addLayout(header);

    auto* box = new QFrame;
    box->setObjectName("permissionBox");
    // The `#permissionBox` selector keeps the background and corners on the frame itself; a rule
    // without a selector would spread to the widgets inside.
    box->setStyleSheet("#permissionBox { background: rgba(128, 128, 128, 0.12); border-radius: 10px; }");
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // `checkAgain` serves both session rows, so the action isn't told which of them was clicked.
    // The cast gives both branches of the `?:` one type, as a `QLabel*` and a `QPushButton*` don't
    // convert to each other.
    const auto sessionRow = [&](int step, bool done, const char* title, const char* detail) {
        return row(step, done ? Badge::done : Badge::open, title, detail,
                   done ? nullptr : reopenHint(actions.reopen),
                   done ? static_cast<QWidget*>(allowed()) : button("Allow…", actions.checkAgain));
    };
    rows->addWidget(sessionRow(1, content.screenRecording, "Screen Recording", "So your iPhone can see this computer's screen."));
    rows->addWidget(divider());
    rows->addWidget(
        sessionRow(2, content.accessibility, "Accessibility", "So your iPhone can type and click on this computer."));
    rows->addWidget(divider());
    using State = DownloadsAccess::State;
    // Stays null unless access was denied, and `row` then leaves the line out.
    QWidget* deniedLine = nullptr;
    if (content.downloads == State::denied) {
        auto* line = MenuStyle::label("Velmora Host can't write to your Downloads folder, so files from your iPhone "
                                      "can't be saved.",
                                      Text::caption, false, true);
        line->setStyleSheet(QString("color: ") + orange + "; padding-top: 4px;");
        deniedLine = line;
    }
    // There are no folder permissions to open here: a refused folder is asked about again.
    QWidget* downloadsControl = content.downloads == State::allowed ? static_cast<QWidget*>(allowed())
                                                                     : button("Allow…", actions.askDownloads);
    // Downloads has three states where a session row has two: not asked shows "3", allowed a tick,
    // and denied an orange "!" with the reason below it. The "Allow…" button stays for the first
    // and the last.
    rows->addWidget(row(3,
                        content.downloads == State::allowed  ? Badge::done
                        : content.downloads == State::denied ? Badge::refused
                                                             : Badge::open,
                        "Files from your iPhone",
                        "Saved in Downloads. Check now that Velmora Host can write there, so files sent while "
                        "you're away have a place to go.",
                        deniedLine, downloadsControl));
    stack->addWidget(box);

    // Depends on the two session grants alone; a Downloads answer still open doesn't bring this
    // hint up.
    if (content.showsSessionHint()) {
        stack->addWidget(MenuStyle::label("Not on Xorg? Log out, choose an Xorg session, then reopen Velmora Host.",
                                          Text::caption, true, true));
    }

    auto* bottom = new QHBoxLayout;
    auto* lives = MenuStyle::label("Velmora Host lives in the menu bar", Text::caption, true);
    bottom->addWidget(MenuStyle::symbolLabel("laptopcomputer", palette().color(QPalette::PlaceholderText), lives));
    bottom->addStretch(1);
    // One button under two names, and both run `done`. While a step is still open it reads
    // "Later", and Escape presses it too.
    auto* finish = button(content.allSet() ? "Done" : "Later", actions.done);
    finish->setObjectName("finish");
    if (content.allSet()) {
        finish->setDefault(true);
    } else {
        finish->setShortcut(Qt::Key_Escape);
    }
    bottom->addWidget(finish);
    stack->addLayout(bottom);
}

}  // namespace vel
