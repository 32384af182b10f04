#pragma once
// The program's composition: creates, connects and destroys every service and
// window of every subsystem and hands the start its main window. Each
// subsystem adds its wiring here, in one place.
#include "core/startup.h"
#include "output/tfprint.h"

#include <memory>

class Program : public Startup
{
public:
    // args: the command-line arguments without the program name.
    Program(const QStringList &args, const QString &programFolder);
    ~Program();

    // Creates every service and window once, in the program's fixed order.
    void createServices();
    // The editors and the wizard reach the lists and each other through their hooks.
    static void connectEditors();
    // The main window's print button opens the print dialog on its lists.
    static void connectOutput();
    static void connectAdvertising();
    // The print dialog's view of the main window's lists, filters and print logo.
    static TfPrint::Host printHost();
    // The portal client's commands, timers and hooks in the main window and the start.
    static void connectPortal();
    // Deletes what createServices made and empties app() (tests start again).
    void destroyServices();
    // Everything: create, run, and the message loop. The process exit code.
    int exec();

private:
    std::unique_ptr<MainShell> m_mainShell;
};
