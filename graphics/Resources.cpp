/*
 * Registers the linked-in Qt resources once, on the first call.
 */
#include "graphics/Resources.h"

#include <QtGlobal>

static void InitKovraResources() { Q_INIT_RESOURCE(kovra_resources); }

void InitBuiltInResources() {
    static const bool done = (InitKovraResources(), true);
    (void)done;
}
