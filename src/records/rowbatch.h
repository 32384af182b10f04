#pragma once
// The row statements of one record deletion: atomic in a transaction of their
// own, or joining a transaction the caller already holds.
#include "core/td.h"

#include <QString>
#include <QVariantList>

class RowBatch
{
public:
    explicit RowBatch(TD *td) : m_td(td), m_own(td->transaction()) {}
    ~RowBatch()
    {
        if (m_own && !m_done)
            m_td->rollback();
    }
    RowBatch(const RowBatch &) = delete;
    RowBatch &operator=(const RowBatch &) = delete;

    // With our own transaction a failed statement ends the batch (it is rolled
    // back anyway); inside the caller's transaction the next steps still run.
    void exec(const QString &sql, const QVariantList &values)
    {
        if (m_own && !m_ok)
            return;
        m_ok = m_td->exec(sql, values) && m_ok;
    }
    bool ok() const { return m_ok; }
    bool finish()
    {
        m_done = true;
        if (!m_own)
            return m_ok;
        if (m_ok && m_td->commit())
            return true;
        m_td->rollback();
        return false;
    }

private:
    TD *m_td;
    bool m_own;
    bool m_ok = true;
    bool m_done = false;
};
