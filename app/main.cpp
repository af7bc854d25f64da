/*
 * Supplies the program's entry point, which creates and runs a qvlApp.
 */
#include "app/qvl_app.h"

wxIMPLEMENT_APP(qvlApp);
