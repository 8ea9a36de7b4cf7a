// cipher/block_codec.cc
#include "cipher/block_codec.h"
