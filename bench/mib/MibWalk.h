#pragma once

#include "mib/ISnmpMib.h"

#include <cstddef>

// Reads every property of every node, as the browser's walk and clicks do.
inline size_t walkAllNodes(const ISnmpMib& mib)
{
    size_t sum = 0;
    const MibNodeList& nodes = mib.nodes();
    for (int i = 1; i <= nodes.count(); ++i) {
        const MibNode node = nodes.item(i);
        sum += size_t(node.name.size() + node.oid.size() + node.description.size() + node.access + node.type);
        sum += size_t(mib.nameOf(node.oid).size());
    }
    return sum;
}
