/*
 * Keeps the pointers through which the popover's code reaches its widgets after building them.
 * build() and buildSettings() fill them in while laying out the column, and render() with its
 * helpers then writes each snapshot into them. The pointers own nothing: the widgets belong to
 * their Qt parents, and at the top to the scroll area.
 */
#pragma once

// The widgets of the popover's column that change with the engine, shared
// by the two files that build it.
#include "host/shell/HostMenuView.hpp"
#include "host/widgets/RouterStatusSlot.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel {

struct HostMenuView::Parts {
    QWidget* column = nullptr;
    QVBoxLayout* columnLayout = nullptr;
    QLabel* hostName = nullptr;
    QLabel* dot = nullptr;
    QWidget* updateBanner = nullptr;
    QLabel* updateText = nullptr;
    // Hold the router status's views, rebuilt when the status changes.
    RouterStatusSlot* awayStopped = nullptr;
    QWidget* pairings = nullptr;
    QVBoxLayout* pairingsLayout = nullptr;
    // The Pair button of each card, in the order shown; Return clicks the first. Emptied whenever
    // the cards are deleted.
    std::vector<QPushButton*> pairButtons;
    QWidget* sessionRow = nullptr;
    QLabel* sessionIcon = nullptr;
    QLabel* sessionName = nullptr;
    QLabel* sessionPath = nullptr;
    // Takes the place of sessionRow: one of the two is shown, according to whether there is a
    // session.
    QLabel* noSession = nullptr;
    QWidget* covered = nullptr;
    QLabel* coveredText = nullptr;
    QWidget* localInput = nullptr;
    QLabel* localInputText = nullptr;
    QWidget* receivedFile = nullptr;
    QLabel* receivedFileText = nullptr;
    QLabel* inputSummary = nullptr;
    QLabel* lastError = nullptr;
    QWidget* permissions = nullptr;
    QWidget* screenRecordingRow = nullptr;
    QWidget* accessibilityRow = nullptr;
    QVBoxLayout* pairedLayout = nullptr;
    QLabel* pairedHint = nullptr;
    QToolButton* settingsToggle = nullptr;
    QWidget* settings = nullptr;
    // The settings group.
    QCheckBox* reachAnywhere = nullptr;
    // Stands in for portStatus while the warning at the top of the column holds the router status.
    QLabel* awayStoppedNote = nullptr;
    RouterStatusSlot* portStatus = nullptr;
    QWidget* cloud = nullptr;
    QLabel* cloudText = nullptr;
    QCheckBox* remoteAccess = nullptr;
    QWidget* relayBox = nullptr;
    QLineEdit* relayField = nullptr;
    QLabel* relayStatus = nullptr;
    QCheckBox* lockScreenOnPhone = nullptr;
    QCheckBox* coverScreen = nullptr;
    QCheckBox* shareAudio = nullptr;
    QCheckBox* shareClipboard = nullptr;
    QCheckBox* keepAwake = nullptr;
    QLabel* keepAwakeText = nullptr;
    QCheckBox* openAtLogin = nullptr;
    QLabel* lanStatus = nullptr;
};

}  // namespace vel
