#include "message_box.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>

namespace tovu {

void show_message_box(QWidget* parent, const std::string& message) {
    QString text = QString::fromUtf8(message);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tovu"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // a path holding '<' must not turn into markup
    // Qt copies a message box's text by itself only on Windows; the user wants to paste a
    // rejected path or number everywhere.
    auto* copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box, [&box] { QGuiApplication::clipboard()->setText(box.text()); });
    box.exec();
}

}  // namespace tovu
