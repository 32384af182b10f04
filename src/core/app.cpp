/*
 * Hands out the one App, made on first call and kept until exit.
 */
#include "core/app.h"

App &app()
{
    static App instance;
    return instance;
}
