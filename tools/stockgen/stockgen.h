#pragma once
// A generated stock for demonstrations, benchmarks and screenshots: vehicles
// of every type and spare parts drawn from the installation's own codebooks,
// with photo rows and JPEG files when a photo folder is given. The same seed
// gives the same stock.
#include <QString>

struct StockGenResult {
    bool ok = false;
    QString error;   // why nothing was written (the transaction is rolled back)
    int vehicles = 0;
    int parts = 0;
    int photos = 0;  // vehicle and part photos written
};

// Adds the vehicles and parts to the database file in one transaction.
// photoFolder: vehicle photos go there, part photos into its "parts/<pID>/";
// empty = no photos. With linked, about a third of the vehicles carry an
// invented portal id and state, as if sent to a portal already; without it
// (the default) every record is unsent and the first upload sends it as new.
StockGenResult generateStock(const QString &databaseFile, int vehicles, int parts, const QString &photoFolder,
                             quint32 seed, bool linked = false);
