#pragma once

#include "host/model/SettingsRules.hpp"

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

class QScrollArea;
class QVBoxLayout;

namespace vel {

// The building blocks every settings pane shares. Main thread only; each
// widget is owned by its Qt parent.
namespace SettingsWidgets {

QColor color(Tint tint);

// A label for text from the engine, a phone or the machine: never read as
// markup, whatever it holds.
QLabel* plainLabel(const std::string& text, QWidget* parent = nullptr);
// A fixed text of ours, looked up for translation.
QLabel* textLabel(const char* english, QWidget* parent = nullptr);
// Font tweaks by role: the caption, headline and secondary styles.
QFont captionFont(QFont font);
void caption(QWidget* widget);
void headline(QWidget* widget);
void secondary(QWidget* widget);
void bold(QWidget* widget, int pointSize = 0);

// The section icon: `symbol` white on a rounded square of `tint`.
QPixmap symbolSquare(std::string_view symbol, Tint tint, int size);

// A symbol before a text, the symbol at the text's first line.
QWidget* symbolRow(std::string_view symbol, const QColor& color, QLabel* text);
QLabel* tinted(QLabel* label, const QColor& color);
// A time of day in the current locale's short style ("3:07 PM").
QString shortTime(Date date);

// The page of a pane of sections and switches, set into `pane` (which
// scrolls it, frameless): sections go into the returned layout.
QVBoxLayout* scrollingForm(QScrollArea& pane);

QString tr(const char* english);
QString tr(std::string_view english);

}  // namespace SettingsWidgets

// A symbol drawn white on a rounded square of the tint.
class SymbolSquare final : public QWidget {
public:
    SymbolSquare(std::string_view symbol, Tint tint, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    Tint tint_;
    int size_;
};

// A padded, rounded panel; add widgets to `content()`.
class Card : public QFrame {
public:
    explicit Card(QWidget* parent = nullptr);
    QVBoxLayout* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* content_;
};

// One of the Overview's summary tiles; clickable when it has an action.
class StatusTile final : public Card {
public:
    StatusTile(std::string_view symbol, Tint tint, const char* title, const std::string& value,
               std::function<void()> action, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> action_;
};

}  // namespace vel
