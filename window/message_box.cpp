#include "message_box.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>

#include "printable_text.h"

namespace tovu {

void show_message_box(QWidget* parent, const std::string& message) {
    // Each line as printable_text writes it, so no byte from a file or a box reaches the screen
    // raw; CR LF is the one line break a message holds.
    QString text;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = message.find("\r\n", from);
        text += QString::fromStdString(printable_text(std::string_view(message).substr(from, end - from)));
        if (end == std::string::npos) break;
        text += QLatin1Char('\n');
        from = end + 2;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tovu"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // a path holding '<' must not turn into markup
    // Qt copies a message box's text by itself only on Windows; the user wants to paste a
    // rejected path or number everywhere.
    auto* copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box, [&box] { QGuiApplication::clipboard()->setText(box.text()); });
    box.exec();
}

}  // namespace tovu
