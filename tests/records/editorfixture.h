#pragma once
// Fixture shared by the vehicle and the part editor tests: a windowed test
// environment, a value buffer for the editor, the editor itself (made by the
// derived SetUp) and lookups of its widgets and shown messages.
#include "support/testenv.h"

#include "core/app.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "platform/dialogs.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

template <typename Editor> class EditorTest : public ::testing::Test
{
protected:
    TestEnv env{TestEnv::Options{.windows = true}};
    std::unique_ptr<Editor> editor;

    void SetUp() override
    {
        app().ts->loadSettings();
        app().tabVal = new TtabVal;
    }
    void TearDown() override
    {
        editor.reset();
        delete app().tabVal;
        app().tabVal = nullptr;
    }

    template <typename T> T *w(const char *name) const
    {
        T *c = editor->template findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static QStringList messages()
    {
        QStringList out;
        for (const Dialogs::Shown &s : Dialogs::instance().shownOfKind(QStringLiteral("message")))
            out << s.text;
        return out;
    }
};
