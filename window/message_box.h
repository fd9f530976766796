// The program's message box: modal, warning icon, one OK button, title "Tovu".
#pragma once

#include <string>

class QWidget;

namespace tovu {

// Shows `message` (UTF-8; its CR LF as one line break, each line as printable_text writes it) and returns once OK was
// pressed. Ctrl+C in the box puts the message text on the clipboard.
void show_message_box(QWidget* parent, const std::string& message);

}  // namespace tovu
