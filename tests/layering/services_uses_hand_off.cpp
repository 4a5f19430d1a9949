// Links korva_services alone: the services run any program on the PC and
// know nothing of the hand-off between the menu and korva.
#include "hand_off/hand_off_contract.h"
#include "services/records.h"

int layering_case() { return 0; }
