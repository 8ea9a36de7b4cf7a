// formats/xlsx_file.h
//
// The Excel kind: its reader (xlsx_reader.h) and its writer (xlsx_writer.h), with what
// they share in xlsx_common.h.
#pragma once

#include "formats/xlsx_reader.h"
#include "formats/xlsx_writer.h"
