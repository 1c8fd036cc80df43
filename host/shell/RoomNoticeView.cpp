/*
 * Builds the notice that explains a hidden icon: a header row with the app icon beside a title and
 * two paragraphs, then a row with the checkbox and two buttons. behindNotch picks only the first
 * paragraph. The view acts on nothing itself: each button calls the matching function in Actions,
 * and closing the notice is left to whoever supplied them.
 */
#include "host/shell/RoomNoticeView.hpp"

#include "host/widgets/MenuStyle.hpp"
#include "host/widgets/Symbols.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel {

RoomNoticeView::RoomNoticeView(bool behindNotch, Actions actions, QWidget* parent) : QWidget(parent) {
    using Text = MenuStyle::Text;
    setFixedWidth(600);
    // Widgets and inner layouts are made without a parent; adding them to this layout hands them
    // to the view, which deletes them with itself.
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel;
    icon->setPixmap(Symbols::appIcon().pixmap(56, 56));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* title = MenuStyle::label("Velmora Host is running", Text::headline);
    auto font = title->font();
    // pixelSize is -1 for a font sized in points, hence the fixed 20; a 13 pixel font becomes 18.
    font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() + 5 : 20);
    font.setBold(true);
    title->setFont(font);
    texts->addWidget(title);
    texts->addWidget(MenuStyle::label(behindNotch ? "Your menu bar is full, so Velmora Host's icon is hidden behind "
                                                    "the camera at the top of the screen."
                                                  : "Your desktop shows no system tray, so Velmora Host's icon has "
                                                    "nowhere to appear.",
                                      Text::body, false, true));
    texts->addWidget(MenuStyle::label("Turn on your desktop's system tray (on GNOME, the AppIndicator extension); the "
                                      "icon then shows up by itself. Until then, open its window by running "
                                      "VelmoraHost again (the one already running answers), or with Open Velmora "
                                      "Host below.",
                                      Text::body, true, true));
    // The stretch gives the text all the width left over: 600 less 40 for margins, 56 for the icon
    // and 14 for spacing is 490.
    header->addLayout(texts, 1);
    stack->addLayout(header);

    auto* bottom = new QHBoxLayout;
    auto* mute = new QCheckBox("Don't show this again");
    bottom->addWidget(mute);
    bottom->addStretch(1);
    // There is no menu bar setting to open on this desktop.
    auto* ok = new QPushButton("OK");
    // The checkbox is read at the click, so its last state counts. An empty function is skipped,
    // as calling one would throw.
    QObject::connect(ok, &QPushButton::clicked, this, [done = actions.done, mute] {
        if (done) done(mute->isChecked());
    });
    bottom->addWidget(ok);
    auto* open = new QPushButton("Open Velmora Host");
    open->setDefault(true);
    QObject::connect(open, &QPushButton::clicked, this, [run = actions.open] {
        if (run) run();
    });
    bottom->addWidget(open);
    stack->addLayout(bottom);
}

}  // namespace vel
