// --cart: the program the inputs make, as one ROM cartridge image, all or
// nothing.
#ifndef PAGESAW_CART_H
#define PAGESAW_CART_H

#include "outcome.h"
#include "request.h"

outcome cart_job(const request &job);

#endif
