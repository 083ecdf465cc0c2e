// Names for the PCI vendor ids that adapters report.
#ifndef VRAMTAP_QUERY_VENDOR_H
#define VRAMTAP_QUERY_VENDOR_H

// The vendor's name, or 0 for an id that the table does not hold.
const char *VendorName(unsigned id);

#endif
