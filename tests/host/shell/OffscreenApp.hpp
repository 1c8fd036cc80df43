#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace vel::testing {

// A widget application on Qt's offscreen platform, one per test.
struct OffscreenApp {
    int argc = 1;
    char name[8] = "tests";
    char* argv[1] = {name};
    QApplication app{(::setenv("QT_QPA_PLATFORM", "offscreen", 1), argc), argv};
};

// The first button or label under `root` whose text is `text`.
inline QAbstractButton* button(QWidget* root, const QString& text) {
    for (auto* b : root->findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    return nullptr;
}
inline QLabel* labelWith(QWidget* root, const QString& text) {
    for (auto* l : root->findChildren<QLabel*>())
        if (l->text() == text) return l;
    return nullptr;
}
// Whether the label of that text is there and would be drawn.
inline bool showsText(QWidget* root, const QString& text) {
    auto* l = labelWith(root, text);
    return l && l->isVisibleTo(root);
}

}  // namespace vel::testing
