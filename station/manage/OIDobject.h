#pragma once

#include "core/StringGrid.h"

#include <QString>

// The descriptor of a filled table cell: the instance OID the agent named and the cell's value
// (the raw value text; the formatted text for MAC addresses).
class OIDobject : public GridObject {
public:
    OIDobject(QString oid, QString value) : OID(std::move(oid)), value(std::move(value)) {}
    QString OID;
    QString value;
};
