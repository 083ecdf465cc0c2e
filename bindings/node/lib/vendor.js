'use strict';
// Names for the PCI vendor ids that adapters report: a copy of vramtap-query's
// table (tools/vramtap-query/vendor.cpp, which says why each row is there),
// held to it row for row by the vendors test.

const vendors = new Map([
    [0x10DE, 'NVIDIA'],
    [0x1002, 'AMD'],
    [0x1022, 'AMD'],
    [0x8086, 'Intel'],
    [0x1414, 'Microsoft'],
    [0x5143, 'Qualcomm'],
    [0x4D4F4351, 'Qualcomm'],
    [0x13B5, 'ARM'],
    [0x1010, 'Imagination'],
    [0x15AD, 'VMware'],
    [0x1AF4, 'Red Hat'],
    [0x80EE, 'Oracle'],
    [0x1ED5, 'Moore Threads'],
]);

// The vendor's name, or null for an id that the table does not hold.
function vendorName(id) {
    return vendors.get(id) ?? null;
}

module.exports = { vendorName };
