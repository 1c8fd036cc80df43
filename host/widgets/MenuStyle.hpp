#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

#include <string>
#include <string_view>

class QFrame;
class QHBoxLayout;

namespace vel::MenuStyle {

// The text styles of our windows, in pixels of the default font.
enum class Text { headline, subheadline, boldSubheadline, body, caption, boldCaption, caption2 };

// A label of plain text (never markup: names come from phones).
QLabel* label(std::string_view text, Text style, bool secondary = false, bool wraps = false);
void setText(QLabel* label, std::string_view text);
QFont font(Text style);
// A label with a symbol before its text.
QWidget* symbolLabel(std::string_view symbol, const QColor& tint, QLabel* text);
QFrame* divider();
QString qt(std::string_view text);

}  // namespace vel::MenuStyle
