#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;

namespace vel {

// A switch with its title and a caption line below; clicking either text
// flips it. Only the user's click reaches `onToggle`, once per click; the
// model's values come in through `setOn`, which calls nothing. Main thread.
class ToggleRow final : public QWidget {
public:
    ToggleRow(const QString& title, const QString& caption, std::function<void(bool)> onToggle,
              QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const;
    // Caption text from the engine or the machine, shown as plain text.
    void setCaption(const QString& caption);
    QCheckBox* box() const { return box_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCheckBox* box_;
    QLabel* caption_;
    std::function<void(bool)> onToggle_;
};

}  // namespace vel
