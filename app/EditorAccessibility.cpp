/*
 * Registers an accessibility factory that gives Scintilla editors Qt's generic widget interface,
 * and returns null for other objects so that Qt goes on to the remaining factories.
 */
#include "EditorAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace orvelin {

namespace {

QAccessibleInterface* PlainEditor(const QString& className, QObject* object) {
    // Qt asks with the most derived class name first; inherits() lets a subclass be answered at
    // that question.
    if (className != QLatin1String("QsciScintillaBase") && !object->inherits("QsciScintillaBase"))
        return nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    return widget ? new QAccessibleWidget(widget, QAccessible::EditableText) : nullptr;
}

} // namespace

void UsePlainEditorAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Factories installed last are asked first.
    QAccessible::installFactory(PlainEditor);
}

} // namespace orvelin
