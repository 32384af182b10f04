#pragma once
// Clears what an in-process run of the program leaves behind (its services,
// start steps and dialog answers), also after a run that stopped half way.
#include "app/program.h"
#include "core/app.h"
#include "core/startup.h"
#include "platform/dialogs.h"

inline void endProgramRun(const QString &folder)
{
    if (app().ts)
        Program({}, folder).destroyServices();
    Startup::steps() = {};
    Dialogs::instance().reset();
    Dialogs::instance().setMode(Dialogs::Mode::Scripted);
}
