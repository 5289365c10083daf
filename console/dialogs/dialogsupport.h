#pragma once

#include <QString>
#include <functional>
#include <string>

class QDialog;
class QDialogButtonBox;
class QWidget;

// What every dialog shares: where it opens, its size, its OK and Cancel buttons, and the
// warning and confirmation boxes placed at the issuing window's top-left corner.

namespace zentrana::console {

QString ToQString(const std::string& text);
std::string ToStdString(const QString& text);

// A modal warning with an OK button, its top-left corner at issuer's.
void ShowWarning(QWidget* issuer, const std::string& text);
// A warning with OK and Cancel; true only for OK.
bool Confirm(QWidget* issuer, const std::string& text);

// Fixes the dialog's client area at width by height, or at what its layout needs when that is
// more (larger fonts), so that nothing is cut off.
void FixClientSize(QDialog* dialog, int width, int height);

// Moves the dialog over its parent window by the dialog rule (see placement.h).
void PlaceOverParent(QDialog* dialog, bool keepOwnTop = false);
// Moves an informational window over its parent by the informational rule.
void PlaceInfoWindowOverParent(QDialog* dialog, int margin);

// Once the dialog's event loop runs: tell the user (a warning box) and close the dialog as
// cancelled. For a dialog that finds at its first show that it has nothing to work on.
void RejectAfter(QDialog* dialog, std::function<void()> tell);

// The text shown when a record to edit is not stored any more.
std::string NoLongerStoredText(const std::string& what, const std::string& name);

// OK and Cancel, with OK as the default button; Cancel rejects the dialog.
QDialogButtonBox* OkCancelButtons(QDialog* dialog);

}  // namespace zentrana::console
