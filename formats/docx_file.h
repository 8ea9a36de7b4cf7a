// formats/docx_file.h
//
// The Word kind: its reader (docx_reader.h) and its writer (docx_writer.h).
#pragma once

#include "formats/docx_reader.h"
#include "formats/docx_writer.h"
