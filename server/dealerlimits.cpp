/*
 * Enforces a dealer's storage and text-length limits, answering with a refusal (code::OverLimit)
 * or nothing. storedBytes adds the sizes of the files directly inside the dealer's photo folder to
 * the size the store reports for the dealer's database. overStorage uses that total to judge a
 * change.
 */
#include "dealerlimits.h"

#include "photofiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace portal::limits {

qint64 storedBytes(const PortalConfig &config, PortalStore &store, int dealerUid)
{
    qint64 bytes = 0;
    // Only the folder's own files, hidden ones included, are counted; a missing folder adds 0.
    const QFileInfoList files = QDir(photos::folder(config, dealerUid)).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &f : files)
        bytes += f.size();
    if (const std::optional<DealerDatabase> db = store.dealerDatabase(dealerUid))
        bytes += db->size;
    return bytes;
}

std::optional<Answer> overStorage(const CommandContext &ctx, qint64 addBytes, qint64 freedBytes)
{
    const qint64 after = storedBytes(ctx.config, ctx.store, ctx.dealer->uid) - freedBytes + addBytes;
    // A change that adds no more than it frees always passes, even for a dealer already over its
    // limit. Otherwise the total after the change must fit.
    if (addBytes <= freedBytes || after <= ctx.config.dealerStorageBytes)
        return std::nullopt;
    const qint64 mib = 1024 * 1024;
    // The limit is shown rounded up to whole MiB: 100 MiB plus one byte reads as 101.
    return Answer::refused(code::OverLimit, QStringLiteral("the storage limit of %1 MiB is reached")
                                                .arg((ctx.config.dealerStorageBytes + mib - 1) / mib));
}

std::optional<Answer> overTextLimit(const CommandContext &ctx, const wire::Pairs &fields)
{
    // A dealer with a memo limit of 100 still gets 250.
    const int limit = std::max(ctx.dealer->memoMaxChars, kTextFloor);
    for (const auto &[name, value] : fields)
        if (value.size() > limit)
            return Answer::refused(code::OverLimit,
                                   QStringLiteral("%1 is longer than %2 characters").arg(name.left(64), QString::number(limit)));
    return std::nullopt;
}

} // namespace portal::limits
