#include "vendor.h"

// The vendors whose adapters hosts meet, one row per id: AMD reports two ids,
// and Qualcomm its PCI id or, on Snapdragon, the ACPI id QCOM. 0x1414 is the
// platform's software adapter, 0x1AF4 virtio, 0x80EE VirtualBox. The
// bindings hold copies of this table, which the vendors test
// (tests/check_copies.cmake) holds to it row for row.
static const struct {
    unsigned id;
    const char *name;
} vendors[] = {
    {0x10DE, "NVIDIA"},
    {0x1002, "AMD"},
    {0x1022, "AMD"},
    {0x8086, "Intel"},
    {0x1414, "Microsoft"},
    {0x5143, "Qualcomm"},
    {0x4D4F4351, "Qualcomm"},
    {0x13B5, "ARM"},
    {0x1010, "Imagination"},
    {0x15AD, "VMware"},
    {0x1AF4, "Red Hat"},
    {0x80EE, "Oracle"},
    {0x1ED5, "Moore Threads"},
};

const char *VendorName(unsigned id)
{
    for (const auto &vendor : vendors)
        if (vendor.id == id)
            return vendor.name;
    return 0;
}
