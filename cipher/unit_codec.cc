// cipher/unit_codec.cc
#include "cipher/unit_codec.h"
