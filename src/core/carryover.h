#pragma once
// Carries the stock of one database into another: the vehicles and their
// photo rows of the main connection's database replace those of the upgrade
// connection's database, the program's settings are written into it and every
// vehicle gets the dealer's portal identifier. Used by the restore from a
// backup and by the program update.

// Precondition: the main connection is open on the source and the upgrade
// connection on the target. The whole carry-over is one transaction on the
// target, so a failure leaves the target as it was.
// 0 done; 91..94 a table copy failed (see TD::copyTableRows); 95 the target
// refused the commit. Errors of single statements are reported by the data
// module and the carry-over goes on.
int carryOverData();

// The settings the carry-over writes into the target, in this order, with the
// value that replaces an empty one (empty when there is none).
struct CarriedSetting {
    const char *name;
    const char *defaultValue;
};
extern const CarriedSetting kCarriedSettings[15];
