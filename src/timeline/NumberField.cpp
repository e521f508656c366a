/*
 * Keeps an optional number beside its text and uses the line edit's modified flag to tell the
 * user's typing from text it set itself.
 */
#include "NumberField.h"

#include "FieldNumber.h"

#include <QLocale>
#include <QPointer>

namespace tavrello {

NumberField::NumberField(const QString& objectName, QWidget* parent) : QLineEdit(parent) {
    setObjectName(objectName);
    setAccessibleName(objectName);
    setLocale(QLocale::c());
    setFixedWidth(80);
    connect(this, &QLineEdit::editingFinished, this, &NumberField::commit);
}

void NumberField::setValue(std::optional<double> value) {
    value_ = value;
    if (!isModified())
        showValue();
}

void NumberField::showValue() {
    setText(value_ ? formatFieldNumber(*value_) : QString());
    setModified(false);
}

void NumberField::commit() {
    // Return followed by leaving the field can finish editing twice; the cleared flag turns the
    // second call into nothing.
    if (!isModified())
        return;
    const QString typed = text();
    if (value_ && typed == formatFieldNumber(*value_)) {
        setModified(false);
        return;
    }
    const std::optional<double> parsed = parseFieldNumber(typed);
    if (!parsed) {
        showValue();
        return;
    }
    // Value and flag are settled before the signal, so a receiver that calls setValue gets its
    // value shown.
    value_ = parsed;
    setModified(false);
    // The receiver may rebuild the view that holds this field.
    QPointer<NumberField> self(this);
    emit valueCommitted(*parsed);
    if (self)
        showValue();
}

} // namespace tavrello
