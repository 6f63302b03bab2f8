#pragma once

#include "core/StringGrid.h"

#include <QString>

// The descriptor of a filled table cell: the instance OID the agent named and the cell's value
// (the raw value text; the formatted text for MAC addresses). A value whose bytes are no printable
// text is kept as their hexadecimal text, with `hex` set, so that a Set writes the same bytes back.
class OIDobject : public GridObject {
public:
    OIDobject(QString oid, QString value, bool hex = false) : OID(std::move(oid)), value(std::move(value)), hex(hex) {}
    QString OID;
    QString value;
    bool hex = false;
};
