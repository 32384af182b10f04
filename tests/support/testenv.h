#pragma once
// A throw-away installation for tests: a temporary program folder with the
// sub-folders, a copy of the shipped database (built once per test program
// from data/db), the services in app(), and the dictionary from data/lang.
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

class TestEnv
{
public:
    struct Options {
        bool database = true;    // copy the shipped database as Motrix.dll and open it
        bool dictionary = true;  // load data/lang into the dictionary (no windows translated)
        bool windows = false;    // also create TfInfo, TfLogInfo, TfMain, TfLogin, TfAbout
    };
    TestEnv();
    explicit TestEnv(const Options &options);
    ~TestEnv();

    // Program folder (ends with the separator).
    QString folder() const;
    QString path(const QString &name) const { return folder() + name; }
    // The shipped database built once per process (read-only master copy).
    static QString masterDatabase();
    // The shipped dictionary text (UTF-8 sources of data/lang joined).
    static QString dictionaryText();
    // Writes the installation's language file "resLang.dll" into the folder.
    void writeLanguageFile() const;
    // Copies the shipped picture archives into the folder when the build made them.
    bool copyPictureArchives() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_windows = false;
};

// Field name and value pairs of one test row.
using TestFields = std::vector<std::pair<const char *, QVariant>>;
// Inserts one row into the open main database with bound values; a failing
// insert fails the test.
void insertRow(const char *table, const TestFields &fields);
