// --cart: the program the inputs make, as one ROM cartridge image, all or
// nothing.
#ifndef PAGESAW_CART_H
#define PAGESAW_CART_H

#include "chain_reader.h"
#include "outcome.h"
#include "request.h"

outcome cart_job(const request &job);

// --list --cart and --join --cart: the cartridge image the job names read
// back as a chain of its pieces ("piece 1", ...), each where the loader
// copies it, the program's start first.
outcome read_cart_chain(const request &job, read_back *back);

// The listing of the cartridge the job names.
outcome list_cart(const request &job);

#endif
